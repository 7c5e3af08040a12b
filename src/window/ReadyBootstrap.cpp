#include "window/ReadyBootstrap.h"

#include "activity/ActivityItem.h"
#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "chat/approvals/PendingShellConfirm.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/ChatViewModel.h"
#include "memory/MemoryInspectorViewModel.h"
#include "results/ResultsSession.h"
#include "window/EncryptionNotice.h"
#include "window/NotificationManager.h"
#include "window/PostReadyStartup.h"
#include "window/ResultsRouter.h"
#include "window/RootView.h"
#include "window/SidebarEventStream.h"
#include "window/VaultWorkspaceBridge.h"
#include "window/WindowServices.h"

#include <optional>
#include <utility>

ReadyBootstrap::ReadyBootstrap(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

ReadyBootstrap::~ReadyBootstrap() = default;

bool ReadyBootstrap::backendIsReady() const
{
    return m_context.backend && m_context.backend->state().isReady();
}

void ReadyBootstrap::followBackendState()
{
    if (backendIsReady()) {
        run();
        m_context.refreshVoiceSessionStatus();
        m_trainingResumeTask.start([this](CancelToken token) { return resumeToolAdapterTraining(token); });
        return;
    }
    // Leaving the ready state re-arms the bootstrap and stops the window's streams.
    m_didRun = false;
    m_context.results->syncBackgroundResultsBannerAction();
    m_context.sidebarStream->stop();
    m_context.stopTerminalStream();
    m_context.memoryInspector->reset();
    if (m_attachedThreadID.isEmpty())
        return;
    m_attachedThreadID.clear();
    // The backend went away: the running replies are kept as interrupted, and the stream stops.
    m_context.chat->keepRepliesCutByBackendLoss(threadsStillWorking());
}

QSet<QString> ReadyBootstrap::threadsStillWorking() const
{
    // What the window last heard: a question waiting for its answer, a reply not finished.
    QSet<QString> threads;
    if (const std::optional<PendingShellConfirm> question = m_context.shellPoller->pendingShellConfirm())
        threads.insert(question->threadID);
    for (const ActivityItem& item : m_context.activity->activeItems()) {
        if (item.source.compare(QLatin1String("agent"), Qt::CaseInsensitive) == 0)
            threads.insert(item.threadID);
    }
    threads.remove(QString());
    return threads;
}

QCoro::Task<> ReadyBootstrap::resumeToolAdapterTraining(CancelToken token)
{
    if (!m_context.appState || !m_context.appState->resumeToolAdapterTrainingIfRunning)
        co_return;
    // A copy: the closure (and what a coroutine lambda captured) outlives the await.
    const std::function<QCoro::Task<>(PythonBackend*)> resume = m_context.appState->resumeToolAdapterTrainingIfRunning;
    QCoro::Task<> resuming = resume(m_context.backend);
    co_await token.task(std::move(resuming));
}

void ReadyBootstrap::run()
{
    if (m_didRun)
        return;
    m_didRun = true;
    m_context.sidebarStream->start();
    const QString tabThread = m_context.currentTabThreadID();
    if (!tabThread.isEmpty()) {
        m_attachedThreadID = tabThread;
        m_context.chat->connect(m_context.endpoint.data(), tabThread);
    }
    m_context.syncTerminalStream();
    m_context.shellPoller->start(m_context.backend.data());
    if (m_context.bgAgent)
        m_context.bgAgent->start(m_context.backend.data()); // one poll timer however often this runs
    // Once started, the activity model follows a restarted backend by itself (it re-reads the address).
    if (!m_context.activity->isStarted()) {
        m_context.activity->start(m_context.endpoint);
        if (SubagentTracker* tracker = RootView::environmentSubagentTracker(m_context.host))
            tracker->bind(m_context.activity);
    }
    m_context.installKanbanHooks();
    NotificationManager::shared().configure();
    m_context.services->start();
    m_context.results->installChatResultsHandlers();
    if (m_context.workspaceMode() == MainWorkspaceMode::Vault)
        m_context.vault->reloadSelectedProject();
    if (!m_context.currentTabThreadID().isEmpty())
        m_context.results->bindResultsSession();
    if (backendIsReady())
        m_context.resultsSession->loadCatalog(m_context.backend.data(), true);
    m_context.results->syncBackgroundResultsBannerAction();
    m_context.results->drainPendingResultsDeliverable();
    if (m_context.workspaceMode() == MainWorkspaceMode::Knowledge)
        m_context.startKnowledgeLoader();
    if (m_context.bootProgress)
        m_context.bootProgress->preferencesApplying();
    m_context.startup->start();
    m_context.encryptionNotice->offer();
}

void ReadyBootstrap::attachChat(const QString& threadID)
{
    if (threadID.isEmpty() || threadID == m_attachedThreadID)
        return;
    if (!backendIsReady() || !m_didRun)
        return; // the bootstrap attaches the chat once the backend is ready
    m_attachedThreadID = threadID;
    m_context.chat->connect(m_context.endpoint.data(), threadID);
}

void ReadyBootstrap::detachChat()
{
    m_context.chat->disconnect();
    m_attachedThreadID.clear();
}
