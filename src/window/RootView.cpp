#include "window/RootView.h"

#include "activity/SubagentTracker.h"
#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowChromeModifier.h"
#include "app/PythonBackend.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "design/MotionRule.h"
#include "design/RestingOpacityEffect.h"
#include "kanban/KanbanPanelOverlay.h"
#include "kanban/KanbanViewModel.h"
#include "platform/AccessibleCover.h"
#include "platform/AccessibleFocusHold.h"
#include "settings/EULAAcceptance.h"
#include "settings/EULAAcceptanceView.h"
#include "setup/SetupWizardView.h"
#include "window/ContentView.h"
#include "window/LaunchView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The overlay's opacity effect, made fully opaque when it has none.
QGraphicsOpacityEffect* kanbanOverlayOpacity(QWidget* overlay)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect());
    if (!effect) {
        effect = new RestingOpacityEffect(overlay);
        effect->setOpacity(1.0);
        overlay->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace

RootView::RootView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
                   BootProgressModel* bootProgress, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bgAgent(bgAgent)
    , m_bootProgress(bootProgress)
    , m_kanbanViewModel(new KanbanViewModel(this))
    , m_subagentTracker(new SubagentTracker(this))
    , m_setupState(SetupNeededCheck::currentState())
    , m_eulaAccepted(EULAAcceptance::isCurrentVersionAccepted())
    , m_showSetupWizard(m_setupState != SetupNeededCheck::SetupState::complete)
    , m_screen(chooseScreen())
{
    setObjectName("RootView");
    m_screens = new QStackedLayout(this);
    m_screens->setContentsMargins(0, 0, 0, 0);
    m_kanbanFade = new QVariantAnimation(this);

    if (m_backend) {
        connect(m_backend, &PythonBackend::stateChanged, this, &RootView::backendStateChanged);
        connect(m_backend, &PythonBackend::setupPhaseChanged, this, &RootView::setupPhaseChanged);
    }
    if (m_appState) {
        connect(m_appState, &AppState::kanbanPresentedChanged, this, &RootView::kanbanPresentedChanged);
        connect(m_subagentTracker, &SubagentTracker::activeChanged, m_appState, [this] {
            m_appState->setActiveSubagentCount(int(m_subagentTracker->active().size()));
        });
    }
    updateScreen();
}

RootView::~RootView()
{
    m_kanbanFade->stop();
    if (m_mainContentOnScreen)
        mainContentDisappeared();
}

RootView::Screen RootView::screenFor(bool eulaAccepted, bool showSetupWizard)
{
    if (!eulaAccepted)
        return Screen::agreement;
    if (showSetupWizard)
        return Screen::setupWizard;
    return Screen::mainContent;
}

RootView::Screen RootView::chooseScreen() const
{
    return screenFor(m_eulaAccepted, m_showSetupWizard);
}

RootView::Screen RootView::launchScreen()
{
    return screenFor(EULAAcceptance::isCurrentVersionAccepted(),
                     SetupNeededCheck::currentState() != SetupNeededCheck::SetupState::complete);
}

void RootView::updateScreen()
{
    const Screen next = chooseScreen();
    const bool changed = next != m_screen;
    m_screen = next;
    // The keys pass from the screen that goes to the one that comes, set there before it shows:
    // heard once, where they end.
    if (changed)
        AccessibleFocusHold::untilSettled();

    if (next != Screen::mainContent) {
        if (m_mainContentOnScreen)
            mainContentDisappeared();
        if (m_main)
            m_main->deleteLater();
        m_main = nullptr;
    }
    if (next != Screen::agreement && m_agreement) {
        m_agreement->deleteLater();
        m_agreement = nullptr;
    }
    // The wizard's identity is the resume flag: another value builds a fresh wizard.
    if (m_wizard && (next != Screen::setupWizard || m_wizard->resume() != m_resumeSetup)) {
        m_screens->removeWidget(m_wizard);
        m_wizard->deleteLater();
        m_wizard = nullptr;
    }

    switch (next) {
    case Screen::agreement:
        if (!m_agreement) {
            m_agreement = new EULAAcceptanceView(
                [this] {
                    m_eulaAccepted = true;
                    updateScreen();
                },
                [this] { quitApplication(); }, this);
            m_screens->addWidget(m_agreement);
        }
        m_screens->setCurrentWidget(m_agreement);
        break;
    case Screen::setupWizard:
        if (!m_wizard) {
            m_wizard = new SetupWizardView(m_backend, m_resumeSetup, [this] {
                m_showSetupWizard = false;
                updateScreen();
            }, this);
            // The wizard's Quit leaves the way every other Quit does.
            m_wizard->setQuitHandler([this] { quitApplication(); });
            m_screens->addWidget(m_wizard);
        }
        m_screens->setCurrentWidget(m_wizard);
        break;
    case Screen::mainContent:
        if (m_appeared)
            showMainContent();
        break;
    }
    if (changed)
        emit screenChanged(next);
}

QWidget* RootView::buildMainContent()
{
    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("RootMainContent"));
    auto* layout = new QVBoxLayout(main);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new ContentView(m_backend, m_appState, m_bgAgent, m_bootProgress, main);
    layout->addWidget(m_content);
    return main;
}

void RootView::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    // Only a setup left half done gets the question; a fresh one simply shows the wizard.
    if (m_eulaAccepted && m_setupState == SetupNeededCheck::SetupState::partial)
        presentResumeAlert();
    if (m_screen == Screen::mainContent)
        showMainContent();
    emit appeared();
}

void RootView::showMainContent()
{
    if (m_screen != Screen::mainContent || !m_appeared)
        return;
    if (!m_mainContentOnScreen) {
        // On screen first, so the start's own reports reach the boot progress.
        m_mainContentOnScreen = true;
        startBackendIfIdle();
        mainContentAppeared();
    }
    if (m_main) {
        m_screens->setCurrentWidget(m_main);
        return;
    }
    // The content is built once the backend's process is on its way: its launch waits for the
    // main thread, and the backend takes far longer to start than the content to build.
    if (m_backend && m_backend->isFindingInterpreter()) {
        if (!m_contentAwaitsLaunch) {
            m_contentAwaitsLaunch = true;
            connect(m_backend, &PythonBackend::interpreterSearchEnded, this, [this] {
                m_contentAwaitsLaunch = false;
                showMainContent();
            }, Qt::SingleShotConnection);
        }
        return;
    }
    m_main = buildMainContent();
    m_screens->addWidget(m_main);
    m_screens->setCurrentWidget(m_main);
    if (m_appState && m_appState->kanbanPresented())
        kanbanPresentedChanged();
}

void RootView::startBackendIfIdle()
{
    // A starting, ready or failed backend is left to the supervisor.
    if (m_backend && m_backend->state().isIdle())
        m_backend->start();
}

void RootView::mainContentAppeared()
{
    m_mainContentOnScreen = true;
    if (!m_backend)
        return;
    if (m_backend->state().isReady())
        m_kanbanViewModel->start(m_backend);
    if (m_bootProgress)
        m_bootProgress->backendStateChanged(m_backend->state(), m_backend->setupPhase());
    attachBootChrome();
    if (m_appState && m_appState->kanbanPresented())
        kanbanPresentedChanged();
}

void RootView::mainContentDisappeared()
{
    m_mainContentOnScreen = false;
    m_kanbanViewModel->stop();
}

void RootView::backendStateChanged()
{
    if (!m_mainContentOnScreen || !m_backend)
        return;
    if (m_backend->state().isReady())
        m_kanbanViewModel->start(m_backend);
    else
        m_kanbanViewModel->stop();
    if (m_bootProgress)
        m_bootProgress->backendStateChanged(m_backend->state(), m_backend->setupPhase());
}

void RootView::setupPhaseChanged()
{
    if (!m_mainContentOnScreen || !m_backend || !m_bootProgress || m_bootProgress->hasFinished())
        return;
    if (m_backend->state().isStarting())
        m_bootProgress->backendProgress(m_backend->setupPhase(), 0.4);
}

void RootView::presentResumeAlert()
{
    if (m_resumeAlert)
        return;
    auto* alert = new QMessageBox(this);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Question);
    alert->setWindowTitle(tr("Continue setup?"));
    alert->setText(tr("Continue setup?"));
    alert->setInformativeText(tr("Kavo's setup was not completed. Would you like to continue from where you left off, "
                                 "start over, or skip setup and configure manually?"));
    QPushButton* resume = alert->addButton(tr("Continue Setup"), QMessageBox::AcceptRole);
    QPushButton* startOver = alert->addButton(tr("Start Over"), QMessageBox::DestructiveRole);
    QPushButton* skip = alert->addButton(tr("Skip Setup"), QMessageBox::ActionRole);
    resume->setObjectName(QStringLiteral("resumeContinue"));
    startOver->setObjectName(QStringLiteral("resumeStartOver"));
    skip->setObjectName(QStringLiteral("resumeSkip"));
    alert->setDefaultButton(resume);
    connect(alert, &QMessageBox::buttonClicked, this, [this, resume, startOver](QAbstractButton* button) {
        if (button == resume)
            answerResumeAlert(ResumeAnswer::continueSetup);
        else if (button == startOver)
            answerResumeAlert(ResumeAnswer::startOver);
        else
            answerResumeAlert(ResumeAnswer::skipSetup);
    });
    m_resumeAlert = alert;
    alert->open();
}

bool RootView::isResumeAlertShown() const
{
    return m_resumeAlert != nullptr;
}

EULAAcceptanceView* RootView::agreementView() const
{
    return m_agreement;
}

SetupWizardView* RootView::setupWizard() const
{
    return m_wizard;
}

ContentView* RootView::contentView() const
{
    return m_content;
}

KanbanPanelOverlay* RootView::kanbanOverlay() const
{
    return m_kanbanOverlay;
}

QMessageBox* RootView::resumeAlert() const
{
    return m_resumeAlert;
}

QAbstractButton* RootView::resumeAlertButton(ResumeAnswer answer) const
{
    if (!m_resumeAlert)
        return nullptr;
    switch (answer) {
    case ResumeAnswer::continueSetup: return m_resumeAlert->findChild<QPushButton*>(QStringLiteral("resumeContinue"));
    case ResumeAnswer::startOver: return m_resumeAlert->findChild<QPushButton*>(QStringLiteral("resumeStartOver"));
    case ResumeAnswer::skipSetup: return m_resumeAlert->findChild<QPushButton*>(QStringLiteral("resumeSkip"));
    }
    return nullptr;
}

void RootView::answerResumeAlert(ResumeAnswer answer)
{
    if (m_resumeAlert) {
        // The alert goes with any answer, however it was given.
        QMessageBox* alert = m_resumeAlert;
        m_resumeAlert = nullptr;
        alert->disconnect(this);
        alert->hide();
        alert->deleteLater();
    }
    switch (answer) {
    case ResumeAnswer::continueSetup:
        m_resumeSetup = true;
        m_showSetupWizard = true;
        break;
    case ResumeAnswer::startOver:
        SetupNeededCheck::resetEnvironments();
        m_resumeSetup = false;
        m_showSetupWizard = true;
        break;
    case ResumeAnswer::skipSetup:
        m_showSetupWizard = false;
        break;
    }
    updateScreen();
}

void RootView::kanbanPresentedChanged()
{
    if (!m_main || !m_appState)
        return;
    const bool presented = m_appState->kanbanPresented();
    if (presented == (m_kanbanOverlay != nullptr))
        return;

    const MotionAnimation transition = MotionRule::springUnlessCalm();
    m_lastKanbanTransition = transition;
    m_kanbanFade->stop();
    m_kanbanFade->disconnect(this);
    if (m_leavingOverlay) {
        m_leavingOverlay->deleteLater(); // an interrupted fade-out
        m_leavingOverlay = nullptr;
    }
    if (presented && !m_kanbanOverlay) {
        QWidget* focused = QApplication::focusWidget();
        m_focusBeforeKanban = focused && m_main->isAncestorOf(focused) ? focused : nullptr;
        const QPointer<AppState> hub = m_appState;
        KanbanPanelOverlay::Hooks hooks;
        hooks.selectedThreadID = [hub] { return hub ? hub->selectedThreadID : QString(); };
        hooks.dismiss = [hub] {
            if (hub)
                hub->setKanbanPresented(false);
        };
        m_kanbanOverlay = new KanbanPanelOverlay(m_kanbanViewModel, std::move(hooks), m_main);
        m_kanbanOverlay->setSubagentTracker(m_subagentTracker);
        kanbanOverlayOpacity(m_kanbanOverlay)->setOpacity(0.0);
        m_kanbanOverlay->setGeometry(m_main->rect());
        m_kanbanOverlay->show();
        m_kanbanOverlay->raise();
        AccessibleCover::setCovering(m_kanbanOverlay, true);
        m_kanbanOverlay->takeKeys();
    }
    QPointer<KanbanPanelOverlay> overlay = m_kanbanOverlay;
    if (!overlay)
        return;
    QGraphicsOpacityEffect* effect = kanbanOverlayOpacity(overlay);
    transition.apply(m_kanbanFade);
    m_kanbanFade->setStartValue(effect->opacity());
    m_kanbanFade->setEndValue(presented ? 1.0 : 0.0);
    connect(m_kanbanFade, &QVariantAnimation::valueChanged, this, [overlay](const QVariant& value) {
        if (overlay)
            kanbanOverlayOpacity(overlay)->setOpacity(qBound(0.0, value.toDouble(), 1.0));
    });
    connect(m_kanbanFade, &QVariantAnimation::finished, this, [overlay, presented] {
        if (!overlay)
            return;
        if (presented)
            overlay->setGraphicsEffect(nullptr); // fully shown: the board paints directly
        else
            overlay->deleteLater();
    });
    if (!presented) {
        m_leavingOverlay = m_kanbanOverlay;
        m_kanbanOverlay = nullptr;
        AccessibleCover::setCovering(m_leavingOverlay, false);
        giveBackFocusFrom(m_leavingOverlay);
    }
    m_kanbanFade->start();
}

void RootView::giveBackFocusFrom(QWidget* overlay)
{
    QWidget* focused = QApplication::focusWidget();
    if (!overlay || !focused || (focused != overlay && !overlay->isAncestorOf(focused)))
        return;
    // The fading board would keep the keys until it is deleted, and then nothing would have them:
    // the next key typed would be lost. They go back where they were, or to the first stop under it.
    const auto under = [overlay](QWidget* widget) {
        return widget && widget->isVisible() && widget->isEnabled() && widget != overlay && !overlay->isAncestorOf(widget);
    };
    QWidget* back = m_focusBeforeKanban;
    if (!under(back)) {
        back = nullptr;
        for (QWidget* next = m_main->nextInFocusChain(); next != m_main; next = next->nextInFocusChain()) {
            if (m_main->isAncestorOf(next) && under(next) && (next->focusPolicy() & Qt::TabFocus)) {
                back = next;
                break;
            }
        }
    }
    m_focusBeforeKanban = nullptr;
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_kanbanOverlay && m_main)
        m_kanbanOverlay->setGeometry(QRect(QPoint(), event->size()));
}

SubagentTracker* RootView::environmentSubagentTracker(const QWidget* view)
{
    for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
        if (auto* root = qobject_cast<const RootView*>(widget))
            return root->m_subagentTracker;
    }
    return nullptr;
}

KanbanViewModel* RootView::environmentKanbanViewModel(const QWidget* view)
{
    for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
        if (auto* root = qobject_cast<const RootView*>(widget))
            return root->m_kanbanViewModel;
    }
    return nullptr;
}

void RootView::attachBootChrome()
{
    if (m_bootChrome)
        return;
    QPointer<BootProgressModel> progress = m_bootProgress;
    QPointer<PythonBackend> backend = m_backend;
    m_bootChrome = new BootWindowChromeModifier(window(), [progress, backend]() -> QWidget* {
        auto* view = new LaunchView(progress, backend);
        view->setFixedSize(BootWindowController::panelWidth, BootWindowController::panelHeight);
        return view;
    }, this);
    if (m_bootProgress)
        m_bootChrome->bind(m_bootProgress);
}

void RootView::settleBootChrome()
{
    if (m_bootChrome)
        m_bootChrome->forwardNow();
}

void RootView::quitApplication()
{
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}
