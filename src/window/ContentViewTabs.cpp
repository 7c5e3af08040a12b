#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendRequest.h"
#include "app/PythonBackend.h"
#include "chat/engine/BackgroundThreadListener.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "platform/Log.h"
#include "quickpanel/HandoffActivities.h"
#include "window/ContentViewLog.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/SidebarListState.h"

void ContentView::reconcileSidebarSelection(const QSet<QString>& selection)
{
    QSet<QString> listed;
    for (const Conversation& conversation : std::as_const(m_conversations))
        listed.insert(conversation.threadID);
    const QSet<QString> valid = selection & listed;
    if (valid != selection) {
        m_sidebarState->setSelectedConversationIDs(valid); // runs this observer again
        return;
    }
    if (m_selectedConversation && valid.contains(m_selectedConversation->threadID))
        return;
    if (valid.isEmpty())
        return;
    m_sidebarState->setSelectedFolderID(std::nullopt);
    for (const Conversation& conversation : std::as_const(m_conversations)) {
        if (valid.contains(conversation.threadID)) {
            setSelectedConversation(conversation);
            return;
        }
    }
}

void ContentView::handleSelectedConversationChange()
{
    const QString previous = m_appState ? m_appState->selectedThreadID : QString();
    const QString threadID = m_selectedConversation ? m_selectedConversation->threadID : QString();
    if (m_appState)
        m_appState->selectedThreadID = threadID;
    rememberSelectedThread(threadID);
    if (!m_selectedConversation)
        return;
    publishThreadHandoff(threadID, m_selectedConversation->title);
    m_bgThreadListener->stopListening(threadID);
    if (!previous.isEmpty() && previous != threadID && m_backend && m_backend->state().isReady())
        m_bgThreadListener->startListening(previous, m_endpoint.data());
    if (!m_openTabThreadIDs.isEmpty() && m_openTabThreadIDs.first() == threadID)
        return;
    m_openTabThreadIDs = {threadID};
    m_selectedTabIndex = 0;
    followCurrentTab();
    emit tabsChanged();
    m_switchThreadTask.start(
        [this, threadID](CancelToken token) { return announceCurrentThread(token, threadID); });
    startBranchLoad(threadID);
}

quint64 ContentView::startBranchLoad(const QString& rootThreadID)
{
    return m_loadTabsTask->start([this, rootThreadID](CancelToken token) { return loadBranches(token, rootThreadID); });
}

QCoro::Task<> ContentView::announceCurrentThread(CancelToken token, QString threadID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    QCoro::Task<bool> announcing = m_conversationService.setCurrentThread(token, *connection, threadID);
    co_await token.task(std::move(announcing)); // the service logs a failure
}

QCoro::Task<> ContentView::loadBranches(CancelToken token, QString rootThreadID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    QCoro::Task<ConversationServiceResult<QList<ConversationBranch>>> fetching =
        m_conversationService.fetchBranches(token, *connection, rootThreadID);
    const ConversationServiceResult<QList<ConversationBranch>> branches = co_await token.task(std::move(fetching));
    if (!branches.ok()) {
        qCCritical(lcContentView).noquote() << "Failed to load branches:" << Log::privateValue(branches.error.message);
        co_return;
    }
    token.throwIfCancelled();
    const ConversationBranchTabs tabs = branchTabsFor(rootThreadID, *branches.value);
    m_branchMetadata = tabs.metadata;
    const int selected = clampedSelectedTabIndex(m_selectedTabIndex, int(tabs.tabThreadIDs.size()));
    if (m_openTabThreadIDs == tabs.tabThreadIDs && selected == m_selectedTabIndex)
        co_return;
    m_openTabThreadIDs = tabs.tabThreadIDs;
    m_selectedTabIndex = selected;
    followCurrentTab();
    emit tabsChanged();
}

void ContentView::followCurrentTab()
{
    const QString threadID = currentTabThreadID();
    m_chatView->setThreadID(threadID);
    if (threadID.isEmpty() || threadID == m_attachedThreadID)
        return;
    if (!m_backend || !m_backend->state().isReady() || !m_didRunReadyBootstrap)
        return; // the bootstrap attaches the chat once the backend is ready
    m_attachedThreadID = threadID;
    m_chatViewModel->connect(m_endpoint.data(), threadID);
}
