#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "chat/BackgroundAgentManager.h"

ContentView::ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
                         BootProgressModel* bootProgress, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bgAgent(bgAgent)
    , m_bootProgress(bootProgress)
{
    setObjectName("ContentView");
    connect(m_backend, &PythonBackend::stateChanged, this, &ContentView::backendStateChanged);
    backendStateChanged();
}

void ContentView::backendStateChanged()
{
    if (!m_backend || !m_backend->state().isReady())
        return;
    if (m_bgAgent)
        m_bgAgent->start(m_backend.data()); // one poll timer however often this runs
    if (!m_bootProgress || m_bootProgress->hasFinished())
        return;
    m_bootProgress->finish();
    if (m_appState)
        m_appState->isLaunchComplete = true;
}
