#include "setup/SetupWizardView.h"

#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "design/FirstRunChrome.h"
#include "design/FirstRunProgress.h"
#include "design/FirstRunReturnKey.h"
#include "design/MotionCrossFade.h"
#include "design/MotionRule.h"
#include "design/ScreenRoom.h"
#include "platform/AccessibleAnnouncement.h"
#include "setup/ImportAgentModel.h"
#include "setup/LLMChoiceModel.h"
#include "setup/OptionalToolsModel.h"
#include "setup/RecommendedSetupModel.h"
#include "setup/Screen2OptionalTools.h"
#include "setup/Screen3ImportAgent.h"
#include "setup/Screen3LLMChoice.h"
#include "setup/ScreenRecommendedSetup.h"
#include "setup/SetupAlertPresenter.h"
#include "setup/SetupDoneScreen.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupFailureScreen.h"
#include "setup/SetupSettingUpScreen.h"
#include "setup/SetupWelcomeScreen.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

SetupWizardView::SetupWizardView(PythonBackend* backend, bool resume, std::function<void()> onComplete, QWidget* parent)
    : SetupWizardView(endpointOf(backend), resume, std::move(onComplete), parent)
{
    m_supervisor = backend;
    if (backend) {
        connect(backend, &PythonBackend::lastStderrChanged, this, &SetupWizardView::refreshBackendOutput);
        connect(backend, &PythonBackend::setupPhaseChanged, this, &SetupWizardView::refreshBackendOutput);
    }
}

SetupWizardView::SetupWizardView(BackendEndpoint* backend, bool resume, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_resume(resume)
    , m_onComplete(std::move(onComplete))
    , m_checks(new SetupEnvironmentChecks(this))
    , m_alerts(new SetupAlertPresenter(this))
{
    setObjectName(QStringLiteral("SetupWizardView"));
    if (m_resume) {
        if (const std::optional<SetupProgressFile::Saved> saved = SetupProgressFile::load()) {
            m_step = saved->step >= 2 ? SetupStep::backendStart : SetupStep::welcome;
            if (saved->step >= 2)
                m_pendingResumeStep = saved->step;
            m_setupPath = saved->path == QLatin1String("advanced") ? SetupPath::advanced : SetupPath::recommended;
        }
    }
    if (m_backend) {
        m_lastState = endpointState(m_backend);
        observeEndpointConnection(m_backend, this, [this] { backendChanged(); });
    }
    build();
    showStepScreen();
}

SetupWizardView::~SetupWizardView()
{
    m_checks->stopNetworkMonitor();
    delete m_model;
}

void SetupWizardView::build()
{
    // Its own size where the screen has room, the screen's room where it has not.
    new ScreenFittedMinimum(this, QSize(680, 780));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_chrome = new FirstRunChrome(this);
    outer->addWidget(m_chrome);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(0);
    m_screenHost = new QVBoxLayout;
    m_screenHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_screenHost, 1);
    m_indicator = new FirstRunProgress(content);
    column->addWidget(m_indicator, 0, Qt::AlignHCenter);
    m_stepAnnouncement = new AccessibleAnnouncement(content);
    m_chrome->setContent(content);
    FirstRunReturnKey::install(this);
}

bool SetupWizardView::canProceed() const
{
    return m_checks->canProceed();
}

void SetupWizardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

void SetupWizardView::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_checks->runEnvironmentChecks();
    if (!m_pendingResumeStep || !m_backend)
        return;
    const BackendState state = endpointState(m_backend);
    if (state.isReady()) {
        const int resumed = *m_pendingResumeStep;
        m_pendingResumeStep.reset();
        setStep(resumed);
    } else if (state.isIdle()) {
        startEndpoint(m_backend);
    }
}

void SetupWizardView::choosePath(SetupPath path)
{
    m_setupPath = path;
    setStep(SetupStep::backendStart);
    if (m_backend)
        startEndpoint(m_backend);
}

void SetupWizardView::completeSetup()
{
    if (m_completed)
        return;
    m_completed = true;
    if (m_onComplete)
        m_onComplete();
}

void SetupWizardView::backendChanged()
{
    if (!m_backend)
        return;
    const BackendState state = endpointState(m_backend);
    if (state == m_lastState)
        return;
    m_lastState = state;
    if (m_step == SetupStep::backendStart && state.isReady()) {
        if (m_pendingResumeStep) {
            const int resumed = *m_pendingResumeStep;
            m_pendingResumeStep.reset();
            setStep(resumed);
        } else {
            setStep(m_setupPath == SetupPath::advanced ? SetupStep::optionalTools : SetupStep::recommendedSetup);
        }
        return;
    }
    // The backend-start step swaps between the setting-up and the failure screen.
    if (m_step == SetupStep::backendStart) {
        const bool showsFailure = qobject_cast<SetupFailureScreen*>(m_screen.data()) != nullptr;
        if (showsFailure != state.isFailed())
            showStepScreen();
        else
            refreshBackendOutput();
    }
}

void SetupWizardView::refreshBackendOutput()
{
    const QString phase = m_supervisor ? m_supervisor->setupPhase() : QString();
    const QString stderrText = m_supervisor ? m_supervisor->lastStderr() : QString();
    if (auto* settingUp = qobject_cast<SetupSettingUpScreen*>(m_screen.data()))
        settingUp->setBackendOutput(phase, stderrText);
    else if (auto* failure = qobject_cast<SetupFailureScreen*>(m_screen.data()))
        failure->setFailure(m_backend ? endpointState(m_backend).failureMessage() : QString(), stderrText);
}

void SetupWizardView::setStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    if (step >= 2)
        SetupProgressFile::save(step, m_setupPath);
    showStepScreen();
    announce(stepAnnouncement(m_setupPath == SetupPath::recommended, step));
    emit stepChanged(step);
}

void SetupWizardView::announce(const QString& text)
{
    m_announcements.append(text);
    m_stepAnnouncement->announce(text);
    emit announced(text);
}

void SetupWizardView::showStepScreen()
{
    const auto [ordinal, total] = stepIndicatorPosition(m_setupPath == SetupPath::recommended, m_step);
    m_indicator->setPosition(ordinal, total);

    QWidget* previous = m_screen;
    QObject* previousModel = m_model;
    m_model = nullptr;
    QWidget* screen = buildScreen(m_step);
    m_screen = screen;
    if (previous)
        m_screenHost->removeWidget(previous);
    // The left screen's model goes with it: its polls and requests end and its callbacks drop.
    if (previousModel && previousModel != m_model)
        previousModel->deleteLater();
    m_screenHost->addWidget(screen);
    screen->show(); // now, not on the next turn of the event loop: the fade starts with it
    focusFirstStop(screen);
    if (m_model && m_modelHook)
        m_modelHook(m_step, m_model);
    if (auto* recommended = qobject_cast<RecommendedSetupModel*>(m_model.data()))
        recommended->appeared();

    // The screens cross-fade: the left one fades out over the new one as that fades in.
    if (previous) {
        m_lastAnimation = stepAnimation();
        MotionCrossFade::play(previous, screen, *m_lastAnimation);
    }
}

void SetupWizardView::focusFirstStop(QWidget* screen)
{
    // The keyboard starts on the new screen, not on the window: its default button when that can
    // be pressed, else its first stop.
    QWidget* target = nullptr;
    for (QPushButton* button : screen->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisibleTo(screen) && button->isEnabled()) {
            target = button;
            break;
        }
    }
    if (!target) {
        for (QWidget* next = screen->nextInFocusChain(); next && next != screen; next = next->nextInFocusChain()) {
            if (!screen->isAncestorOf(next))
                break;
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(screen) && next->isEnabled()) {
                target = next;
                break;
            }
        }
    }
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

MotionAnimation SetupWizardView::stepAnimation()
{
    return MotionRule::springUnlessCalm(MotionSpring::smooth());
}

QWidget* SetupWizardView::buildScreen(int step)
{
    switch (step) {
    case SetupStep::welcome: {
        auto* welcome = new SetupWelcomeScreen(m_checks);
        connect(welcome, &SetupWelcomeScreen::recommendedChosen, this, [this] { choosePath(SetupPath::recommended); });
        connect(welcome, &SetupWelcomeScreen::advancedChosen, this, [this] { choosePath(SetupPath::advanced); });
        return welcome;
    }
    case SetupStep::backendStart: {
        if (m_backend && endpointState(m_backend).isFailed()) {
            auto* failure = new SetupFailureScreen;
            connect(failure, &SetupFailureScreen::retryRequested, this, [this] {
                if (m_backend)
                    startEndpoint(m_backend);
            });
            connect(failure, &SetupFailureScreen::quitRequested, this, [this] {
                if (m_quit)
                    m_quit();
                else
                    QCoreApplication::quit();
            });
            m_screen = failure;
            refreshBackendOutput();
            return failure;
        }
        auto* settingUp = new SetupSettingUpScreen;
        m_screen = settingUp;
        refreshBackendOutput();
        return settingUp;
    }
    case SetupStep::optionalTools: {
        auto* model = new OptionalToolsModel(m_backend, m_alerts, this);
        m_model = model;
        QPointer<QObject> guarded(model);
        connect(model, &OptionalToolsModel::continueRequested, this, [this, guarded] {
            if (guarded && guarded == m_model)
                setStep(SetupStep::importAgent);
        });
        return new Screen2OptionalTools(model);
    }
    case SetupStep::importAgent: {
        auto* model = new ImportAgentModel(m_backend, m_alerts, this);
        m_model = model;
        QPointer<QObject> guarded(model);
        connect(model, &ImportAgentModel::finished, this, [this, guarded](bool imported) {
            if (guarded && guarded == m_model)
                setStep(imported ? SetupStep::done : SetupStep::engineChoice);
        });
        return new Screen3ImportAgent(model);
    }
    case SetupStep::engineChoice: {
        auto* model = new LLMChoiceModel(m_backend, this);
        m_model = model;
        QPointer<QObject> guarded(model);
        connect(model, &LLMChoiceModel::continueRequested, this, [this, guarded] {
            if (guarded && guarded == m_model)
                setStep(SetupStep::done);
        });
        return new Screen3LLMChoice(model);
    }
    case SetupStep::recommendedSetup: {
        auto* model = new RecommendedSetupModel(m_backend, this);
        m_model = model;
        QPointer<QObject> guarded(model);
        connect(model, &RecommendedSetupModel::continueRequested, this, [this, guarded] {
            if (guarded && guarded == m_model)
                setStep(SetupStep::done);
        });
        return new ScreenRecommendedSetup(model);
    }
    default: {
        auto* finisher = new SetupFinisher(m_backend, m_alerts, this);
        m_model = finisher;
        QPointer<QObject> guarded(finisher);
        connect(finisher, &SetupFinisher::completed, this, [this, guarded] {
            if (guarded && guarded == m_model)
                completeSetup();
        });
        return new SetupDoneScreen(finisher);
    }
    }
}
