#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "platform/OwnedTask.h"

#include <QWidget>

class BackendEndpoint;
class PreferencesViewModel;
class QLabel;
class QPushButton;

// Settings pane of the "you" entry: what the About You document is, "Open About You", and how
// many things were added recently or are never to be recorded (asked each time it is shown).
class UserModelPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    UserModelPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    qint64 recentCount() const { return m_recentCount; }
    qint64 excludedCount() const { return m_excludedCount; }
    QLabel* recentLabel() const { return m_recentLabel; }
    QLabel* excludedLabel() const { return m_excludedLabel; }
    QPushButton* openButton() const { return m_openButton; }

    // "3 things added recently." and "1 thing you've told Kavo never to record."
    static QString recentText(qint64 count);
    static QString excludedText(qint64 count);

signals:
    // A status load ended, whatever its outcome.
    void statusLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> loadStatus(CancelToken token);
    BackendEndpoint* endpoint() const;
    void render();

    PreferencesViewModel* m_viewModel;
    PreferencesEnvironment m_environment;
    qint64 m_recentCount = 0;
    qint64 m_excludedCount = 0;

    QLabel* m_lead = nullptr;
    QLabel* m_privacy = nullptr;
    QLabel* m_footer = nullptr;
    QLabel* m_recentLabel = nullptr;
    QLabel* m_excludedLabel = nullptr;
    QPushButton* m_openButton = nullptr;

    // Last: cancelled before the state above goes away.
    OwnedTask m_statusTask;
};
