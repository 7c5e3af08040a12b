#pragma once

#include "design/MotionAnimation.h"
#include "setup/SetupNeededCheck.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class BackgroundAgentManager;
class BootProgressModel;
class BootWindowChromeModifier;
class ContentView;
class EULAAcceptanceView;
class KanbanPanelOverlay;
class KanbanViewModel;
class PythonBackend;
class QAbstractButton;
class QMessageBox;
class QStackedLayout;
class QVariantAnimation;
class SetupWizardView;
class SubagentTracker;

// The main window's root. It shows the agreement screen until the current agreement is accepted,
// then the setup wizard while setup is unfinished (asking once whether to continue a partial
// setup), and otherwise the main content with the kanban overlay over it. Around the main content
// it starts an idle backend, keeps the kanban model connected while the backend is ready, reports
// backend progress to the boot model and keeps the main window behind the boot panel until
// start-up ends.
class RootView : public QWidget
{
    Q_OBJECT
public:
    enum class Screen { agreement, setupWizard, mainContent };
    enum class ResumeAnswer { continueSetup, startOver, skipSetup };

    RootView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
             BootProgressModel* bootProgress, QWidget* parent = nullptr);
    ~RootView() override;

    // The root comes on screen (once, when the window's content is first shown): asks about a
    // partial setup, runs the main content's handlers when it is the screen shown, then emits appeared().
    void appear();

    // The boot chrome's wishes (the main window hidden until start-up finished) applied at once.
    void settleBootChrome();

    // How "Decline and Quit" ends the application; the plain event-loop quit when unset.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    Screen screen() const { return m_screen; }
    // The screen a root made now shows first, read from the same records its construction reads.
    static Screen launchScreen();
    SetupNeededCheck::SetupState setupState() const { return m_setupState; }
    bool eulaAccepted() const { return m_eulaAccepted; }
    bool showSetupWizard() const { return m_showSetupWizard; }
    bool resumeSetup() const { return m_resumeSetup; }
    bool isResumeAlertShown() const;

    KanbanViewModel* kanbanViewModel() const { return m_kanbanViewModel; }
    SubagentTracker* subagentTracker() const { return m_subagentTracker; }
    EULAAcceptanceView* agreementView() const;
    SetupWizardView* setupWizard() const;
    ContentView* contentView() const;
    KanbanPanelOverlay* kanbanOverlay() const;
    QMessageBox* resumeAlert() const;
    QAbstractButton* resumeAlertButton(ResumeAnswer answer) const;
    // The transition of the last kanban overlay change, if any.
    std::optional<MotionAnimation> lastKanbanTransition() const { return m_lastKanbanTransition; }

    // The root's objects as the main content and everything below it find them.
    static SubagentTracker* environmentSubagentTracker(const QWidget* view);
    static KanbanViewModel* environmentKanbanViewModel(const QWidget* view);

    // The three answers of "Continue setup?".
    void answerResumeAlert(ResumeAnswer answer);

signals:
    void appeared();
    void screenChanged(RootView::Screen screen);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Screen chooseScreen() const;
    static Screen screenFor(bool eulaAccepted, bool showSetupWizard);
    void updateScreen();
    void quitApplication();
    QWidget* buildMainContent();
    void showMainContent();
    void startBackendIfIdle();
    void mainContentAppeared();
    void mainContentDisappeared();
    void presentResumeAlert();
    void backendStateChanged();
    void setupPhaseChanged();
    void kanbanPresentedChanged();
    // Hands the keys from the leaving board back to where they were before it came.
    void giveBackFocusFrom(QWidget* overlay);
    void attachBootChrome();

    QPointer<PythonBackend> m_backend;
    QPointer<AppState> m_appState;
    QPointer<BackgroundAgentManager> m_bgAgent;
    QPointer<BootProgressModel> m_bootProgress;
    KanbanViewModel* m_kanbanViewModel;
    SubagentTracker* m_subagentTracker;
    const SetupNeededCheck::SetupState m_setupState;
    bool m_eulaAccepted;
    bool m_showSetupWizard;
    bool m_resumeSetup = false;
    bool m_appeared = false;
    bool m_mainContentOnScreen = false;
    // The content waits for the backend's launch, which the build would otherwise hold up.
    bool m_contentAwaitsLaunch = false;
    Screen m_screen;
    std::function<void()> m_quit;

    QStackedLayout* m_screens = nullptr;
    QPointer<EULAAcceptanceView> m_agreement;
    QPointer<SetupWizardView> m_wizard;
    QPointer<QWidget> m_main;
    QPointer<ContentView> m_content;
    QPointer<KanbanPanelOverlay> m_kanbanOverlay;
    QPointer<KanbanPanelOverlay> m_leavingOverlay;
    // Where the keys were when the board came up: they go back there when it goes.
    QPointer<QWidget> m_focusBeforeKanban;
    QPointer<QMessageBox> m_resumeAlert;
    QVariantAnimation* m_kanbanFade = nullptr;
    std::optional<MotionAnimation> m_lastKanbanTransition;
    BootWindowChromeModifier* m_bootChrome = nullptr;
};
