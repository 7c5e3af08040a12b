#include "window/ContentView.h"

#include "window/ResultsRouter.h"
#include "window/SidebarEventStream.h"


#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "activity/TerminalState.h"
#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/ChatViewModel.h"
#include "memory/MemoryInspectorViewModel.h"
#include "results/ResultsSession.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/EncryptionNotice.h"
#include "window/NotificationManager.h"
#include "window/KanbanHighlightSync.h"
#include "window/MainWorkspaces.h"
#include "window/PostReadyStartup.h"
#include "window/RootView.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/VoiceWorkspace.h"
#include "window/WindowServices.h"


#include <functional>
#include <utility>


// MARK: backend state

void ContentView::backendStateChanged()
{
    const bool ready = m_backend && m_backend->state().isReady();
    if (ready) {
        runReadyBootstrap();
        m_workspaces->voiceWorkspace()->refreshSessionStatus();
        m_trainingResumeTask.start([this](CancelToken token) { return resumeToolAdapterTraining(token); });
        return;
    }
    // Leaving the ready state re-arms the bootstrap and stops the window's streams.
    m_didRunReadyBootstrap = false;
    m_results->syncBackgroundResultsBannerAction();
    m_sidebarStream->stop();
    m_terminalState->stop();
    m_workspaces->memoryInspectorViewModel()->reset();
    if (m_attachedThreadID.isEmpty())
        return;
    m_attachedThreadID.clear();
    // The backend went away: a running reply is kept as interrupted, and the stream stops.
    if (m_chatViewModel->sendButtonState() == QLatin1String("stop"))
        m_chatViewModel->markReplyInterrupted(std::nullopt, true);
    else
        m_chatViewModel->stopEventStream();
}

QCoro::Task<> ContentView::resumeToolAdapterTraining(CancelToken token)
{
    if (!m_appState || !m_appState->resumeToolAdapterTrainingIfRunning)
        co_return;
    // A copy: the closure (and what a coroutine lambda captured) outlives the await.
    const std::function<QCoro::Task<>(PythonBackend*)> resume = m_appState->resumeToolAdapterTrainingIfRunning;
    QCoro::Task<> resuming = resume(m_backend);
    co_await token.task(std::move(resuming));
}

void ContentView::runReadyBootstrap()
{
    if (m_didRunReadyBootstrap)
        return;
    m_didRunReadyBootstrap = true;
    m_sidebarStream->start();
    const QString tabThread = currentTabThreadID();
    if (!tabThread.isEmpty()) {
        m_attachedThreadID = tabThread;
        m_chatViewModel->connect(m_endpoint.data(), tabThread);
    }
    syncTerminalStream();
    m_shellPoller->start(m_backend.data());
    if (m_bgAgent)
        m_bgAgent->start(m_backend.data()); // one poll timer however often this runs
    // Once started, the activity model follows a restarted backend by itself (it re-reads the address).
    if (!m_activity->isStarted()) {
        m_activity->start(m_endpoint);
        if (SubagentTracker* tracker = RootView::environmentSubagentTracker(this))
            tracker->bind(m_activity);
    }
    m_kanban->installHooks();
    NotificationManager::shared().configure();
    m_services->start();
    m_results->installChatResultsHandlers();
    if (m_workspaces->mode() == MainWorkspaceMode::Vault)
        m_vault->reloadSelectedProject();
    if (!currentTabThreadID().isEmpty())
        m_results->bindResultsSession();
    if (m_backend && m_backend->state().isReady())
        m_workspaces->resultsSession()->loadCatalog(m_backend.data(), true);
    m_results->syncBackgroundResultsBannerAction();
    m_results->drainPendingResultsDeliverable();
    if (m_workspaces->mode() == MainWorkspaceMode::Knowledge)
        m_workspaces->startKnowledgeLoader();
    if (m_bootProgress)
        m_bootProgress->preferencesApplying();
    m_startup->start();
    m_encryptionNotice->offer();
}
