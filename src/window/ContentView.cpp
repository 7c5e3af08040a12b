#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "chat/BackgroundAgentManager.h"
#include "chat/ShellConfirmPoller.h"
#include "window/ShellApprovalPresenter.h"

ContentView::ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent,
                         BootProgressModel* bootProgress, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bgAgent(bgAgent)
    , m_bootProgress(bootProgress)
{
    setObjectName("ContentView");
    m_approvals = new ShellConfirmPoller(this);
    new ShellApprovalPresenter(m_approvals, this, this);
    connect(m_backend, &PythonBackend::stateChanged, this, &ContentView::backendStateChanged);
    backendStateChanged();
}

void ContentView::backendStateChanged()
{
    if (!m_backend || !m_backend->state().isReady())
        return;
    if (m_bgAgent)
        m_bgAgent->start(m_backend.data()); // one poll timer however often this runs
    if (!m_approvals->isPolling())
        m_approvals->start(m_backend.data());
    if (!m_bootProgress || m_bootProgress->hasFinished())
        return;
    m_bootProgress->finish();
    if (m_appState)
        m_appState->isLaunchComplete = true;
}
