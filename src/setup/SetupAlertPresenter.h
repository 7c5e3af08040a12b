#pragma once

#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// One modal question of the wizard: its title, text, buttons (the first is the default) and
// whether it is a warning.
struct SetupAlert
{
    QString title;
    QString message;
    QStringList buttons;
    bool warning = false;
};

// Shows the wizard's alerts and its file chooser window-modal over the wizard, answered through
// signals (no nested event loop). Tests answer them instead of a person.
class SetupAlertPresenter : public QObject
{
    Q_OBJECT
public:
    explicit SetupAlertPresenter(QWidget* window);

    // The index of the button that closed the alert.
    QCoro::Task<int> ask(CancelToken token, SetupAlert alert);
    // A zip archive to import; nothing when the chooser was cancelled.
    QCoro::Task<std::optional<QString>> chooseArchive(CancelToken token);

    void setAnswererForTesting(std::function<int(const SetupAlert&)> answerer) { m_answerer = std::move(answerer); }
    void setArchiveForTesting(std::function<std::optional<QString>()> chooser) { m_archiveChooser = std::move(chooser); }
    const QList<SetupAlert>& shownAlerts() const { return m_shown; }

signals:
    void alertShown(const SetupAlert& alert);

private:
    QPointer<QWidget> m_window;
    std::function<int(const SetupAlert&)> m_answerer;
    std::function<std::optional<QString>()> m_archiveChooser;
    QList<SetupAlert> m_shown;
};
