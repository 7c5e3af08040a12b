#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <list>
#include <optional>

class AccessibleAnnouncement;
class BackendEndpoint;
class PythonBackend;
class QLabel;
class QPushButton;
class QWidget;

// One step of the welcome tour.
struct OnboardingStep
{
    QString icon;
    QString title;
    QString detail;
};

// The welcome tour: nine steps with Back, progress dots and Next, ending in Get Started, which
// tells the backend that onboarding is done and then closes the tour. Shown as a sheet over the
// main window; each presentation starts at the first step.
class OnboardingView : public QDialog
{
    Q_OBJECT
public:
    OnboardingView(BackendEndpoint* backend, std::function<void()> onComplete, QWidget* parent = nullptr);
    ~OnboardingView() override;

    // The nine steps; the quick-panel step names the stored quick-panel shortcut.
    static QList<OnboardingStep> steps();
    // The stored quick-panel shortcut, trimmed; "cmd+option+space" when blank.
    static QString quickPanelShortcut();
    // The index of the step titled "Settings".
    static std::optional<int> settingsStepIndex();

    int step() const { return m_step; }
    void goBack();
    void goNext();
    void getStarted();
    // The announcements made when the step changed ("Welcome, step 2 of 9").
    QStringList announcements() const { return m_announcements; }

    // Presents the tour over `window`; `onComplete` runs after Get Started's request ended.
    static OnboardingView* present(QWidget* window, PythonBackend* backend, std::function<void()> onComplete);

    // Escape and the window's close button: the tour goes at once and counts as seen (the
    // completion request is sent on its own).
    void reject() override;

private:
    void showStep(bool animated);
    void restyle();
    static QCoro::Task<> markComplete(CancelToken token, BackendEndpointRef backend);

    BackendEndpointRef m_backend;
    std::function<void()> m_onComplete;
    int m_step = 0;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_detail;
    QWidget* m_stepContent;
    QWidget* m_settingsButtons;
    QPushButton* m_back;
    QPushButton* m_next;
    QWidget* m_dots;
    QStringList m_announcements;
    AccessibleAnnouncement* m_stepAnnouncement;
    std::list<OwnedTask> m_completions;
    bool m_dismissed = false;
};
