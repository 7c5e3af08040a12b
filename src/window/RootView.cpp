#include "window/RootView.h"
#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/ThemeController.h"
#include "window/HotkeyManager.h"

#include "app/BootProgressModel.h"
#include "app/BootWindowChromeModifier.h"
#include "app/PythonBackend.h"
#include "window/ContentView.h"
#include "window/LaunchView.h"

#include <QVBoxLayout>

RootView::RootView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
                   BootProgressModel* bootProgress, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bootProgress(bootProgress)
{
    setObjectName("RootView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ContentView(backend, appState, bgAgent, bootProgress, this));

    connect(m_backend, &PythonBackend::stateChanged, this, &RootView::backendStateChanged);
    connect(m_backend, &PythonBackend::setupPhaseChanged, this, &RootView::setupPhaseChanged);
}

void RootView::appear()
{
    if (m_backend->state().isIdle())
        m_backend->start();
    m_bootProgress->backendStateChanged(m_backend->state(), m_backend->setupPhase());
    attachBootChrome();
    emit appeared();
}

void RootView::backendStateChanged()
{
    m_bootProgress->backendStateChanged(m_backend->state(), m_backend->setupPhase());
}

void RootView::setupPhaseChanged()
{
    if (m_bootProgress->hasFinished())
        return;
    if (m_backend->state().isStarting())
        m_bootProgress->backendProgress(m_backend->setupPhase(), 0.4);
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
    m_bootChrome->bind(m_bootProgress);
}
