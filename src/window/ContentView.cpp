#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"

ContentView::ContentView(PythonBackend* backend, AppState* appState, BootProgressModel* bootProgress, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bootProgress(bootProgress)
{
    setObjectName("ContentView");
    connect(m_backend, &PythonBackend::stateChanged, this, &ContentView::backendStateChanged);
    backendStateChanged();
}

void ContentView::backendStateChanged()
{
    if (!m_backend || !m_bootProgress || !m_backend->state().isReady() || m_bootProgress->hasFinished())
        return;
    m_bootProgress->finish();
    if (m_appState)
        m_appState->isLaunchComplete = true;
}
