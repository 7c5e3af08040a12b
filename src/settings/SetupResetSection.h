#pragma once

#include "platform/OwnedTask.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <list>
#include <memory>

class PreferencesViewModel;

class QPushButton;

// The General pane's "Setup" section: fresh personality templates, a re-run of the initial setup
// and a full reset, each after a confirmation; outcomes end in an alert.
class SetupResetSection : public QGroupBox
{
    Q_OBJECT
public:
    explicit SetupResetSection(PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    QPushButton* identityButton() const { return m_identity; }
    QPushButton* rerunButton() const { return m_rerun; }
    QPushButton* fullResetButton() const { return m_fullReset; }
    // The confirmation or result dialog while one is open.
    QMessageBox* dialog() const { return m_dialog; }
    bool isRunningReset() const { return m_running; }

signals:
    void finished();

private:
    void confirm(const QString& title, const QString& message, const QString& action, std::function<void()> run);
    void resetIdentityAndTemplates();
    void runReset(const QString& path, const QString& successTitle, const QString& successMessage, const QString& failure);
    void showResult(const QString& title, const QString& message);
    void refreshButtons();

    QPointer<PreferencesViewModel> m_viewModel;
    bool m_running = false;
    QPushButton* m_identity = nullptr;
    QPushButton* m_rerun = nullptr;
    QPushButton* m_fullReset = nullptr;
    QPointer<QMessageBox> m_dialog;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
