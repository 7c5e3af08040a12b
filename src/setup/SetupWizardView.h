#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendState.h"
#include "design/MotionAnimation.h"
#include "setup/SetupWizardSteps.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class BackendEndpoint;
class FirstRunChrome;
class FirstRunProgress;
class PythonBackend;
class AccessibleAnnouncement;
class QVBoxLayout;
class SetupAlertPresenter;
class SetupEnvironmentChecks;

// The first-run setup wizard in the main window: it owns the step, the chosen path and the
// progress file, shows each step's screen (building its model anew on every entry, dropping it
// on leaving, so no screen's work or late callback outlives it), the step dots, and announces
// every step change to assistive technologies. `resume` continues an interrupted setup.
class SetupWizardView : public QWidget
{
    Q_OBJECT
public:
    SetupWizardView(PythonBackend* backend, bool resume, std::function<void()> onComplete, QWidget* parent = nullptr);
    // A wizard over any backend endpoint (tests use a stand-in backend they started).
    SetupWizardView(BackendEndpoint* backend, bool resume, std::function<void()> onComplete, QWidget* parent = nullptr);
    ~SetupWizardView() override;

    bool resume() const { return m_resume; }
    int step() const { return m_step; }
    SetupPath setupPath() const { return m_setupPath; }
    std::optional<int> pendingResumeStep() const { return m_pendingResumeStep; }
    bool canProceed() const;
    SetupEnvironmentChecks* checks() const { return m_checks; }
    SetupAlertPresenter* alerts() const { return m_alerts; }
    FirstRunProgress* stepIndicator() const { return m_indicator; }
    QWidget* currentScreen() const { return m_screen; }
    // The model behind the current screen (OptionalToolsModel, SetupFinisher, ...), if any.
    QObject* currentModel() const { return m_model; }
    // Every announcement made so far, oldest first.
    QStringList announcements() const { return m_announcements; }
    // The animation of step changes: the linear 0.08 s fade under reduce motion or the "calm"
    // preference, otherwise the smooth spring (response 0.34 s, damping 1.0).
    static MotionAnimation stepAnimation();
    // The animation the last step change ran with (none before the first change).
    std::optional<MotionAnimation> lastStepAnimation() const { return m_lastAnimation; }

    void choosePath(SetupPath path);
    // The work done when the wizard comes on screen (environment checks, then the resume check);
    // runs once, on the first show.
    void appear();
    // Hands control back to the caller; the done screen calls it after "setup/complete" succeeded.
    void completeSetup();

    // Lets tests reach each screen's model as it is built (to shorten its waits).
    void setModelHookForTesting(std::function<void(int step, QObject* model)> hook) { m_modelHook = std::move(hook); }
    // What "Quit" on the failure screen does (the application quits by default).
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    const std::function<void()>& quitHandler() const { return m_quit; }

signals:
    void stepChanged(int step);
    void announced(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void setStep(int step);
    void showStepScreen();
    void focusFirstStop(QWidget* screen);
    QWidget* buildScreen(int step);
    void backendChanged();
    void refreshBackendOutput();
    void announce(const QString& text);

    BackendEndpointRef m_backend;
    QPointer<PythonBackend> m_supervisor;
    const bool m_resume;
    std::function<void()> m_onComplete;
    std::function<void()> m_quit;
    std::function<void(int, QObject*)> m_modelHook;

    int m_step = 0;
    SetupPath m_setupPath = SetupPath::recommended;
    std::optional<int> m_pendingResumeStep;
    BackendState m_lastState = BackendState::idle();
    bool m_appeared = false;
    bool m_completed = false;

    SetupEnvironmentChecks* m_checks;
    SetupAlertPresenter* m_alerts;
    FirstRunChrome* m_chrome = nullptr;
    QVBoxLayout* m_screenHost = nullptr;
    FirstRunProgress* m_indicator = nullptr;
    AccessibleAnnouncement* m_stepAnnouncement = nullptr;
    QPointer<QWidget> m_screen;
    QPointer<QObject> m_model;
    QStringList m_announcements;
    std::optional<MotionAnimation> m_lastAnimation;
};
