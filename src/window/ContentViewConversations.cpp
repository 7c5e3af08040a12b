#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewLog.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarSelectionBindings.h"

#include <QJsonArray>
#include <QJsonDocument>

QCoro::Task<> ContentView::reloadConversations()
{
    try {
        co_await reloadConversations(m_viewToken);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::reloadConversations(CancelToken token)
{
    co_await runTrackedListLoad(token);
}

QCoro::Task<> ContentView::runTrackedListLoad(CancelToken token)
{
    const quint64 run = m_loadConversationsTask->start([this](CancelToken load) { return loadConversations(load); });
    co_await m_loadConversationsTask->waitFor(token, run);
}

QCoro::Task<> ContentView::loadConversations(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    const std::optional<QUrl> url = appendingPathAndQuery(
        connection->baseURL, {QStringLiteral("conversations")}, {{QStringLiteral("include_archived"), QStringLiteral("true")}});
    if (!url)
        co_return;
    const quint64 generation = ++m_listLoadsStarted;
    const BackendRequest request = makeBackendRequest(*connection, *url);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.data) {
        qCCritical(lcContentView).noquote()
            << "Failed to load conversations:" << Log::privateValue(reply.error.value_or(QStringLiteral("no reply")));
        co_return;
    }
    const std::optional<QString> hint = currentThreadIDHeader(reply.currentThreadHeader);
    // Only a successful reply may replace the list; an error body is never a list.
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data);
    std::optional<QList<Conversation>> decoded;
    if (reply.isSuccess() && document.isArray())
        decoded = Conversation::listFromJson(document.array());
    if (!decoded) {
        qCCritical(lcContentView).noquote()
            << "Failed to load conversations:"
            << Log::privateValue(QStringLiteral("HTTP %1, not a conversation list").arg(reply.status.value_or(0)));
        co_return;
    }
    const QList<Conversation> fetched = *decoded;

    if (!fetched.isEmpty()) {
        m_conversationListLoadedOnce = true;
        m_emptyListRetryTask.cancel();
        m_emptyListRetryCount = 0;
    } else {
        const bool keep = m_conversationListLoadedOnce || !m_conversations.isEmpty();
        qCCritical(lcContentView).noquote()
            << QStringLiteral("loadConversations: backend returned %1 conversations while %2 known; %3 and re-fetching")
                   .arg(0)
                   .arg(m_conversations.size())
                   .arg(keep ? QStringLiteral("keeping current list") : QStringLiteral("applying empty list"));
        scheduleEmptyListRetry();
        if (keep)
            co_return;
    }

    QCoro::Task<ConversationServiceResult<QList<Conversation>>> trashing =
        m_conversationService.fetchTrashedConversations(token, *connection);
    const ConversationServiceResult<QList<Conversation>> trash = co_await token.task(std::move(trashing));
    QCoro::Task<ConversationServiceResult<QList<ConversationFolder>>> folding =
        m_conversationService.fetchFolders(token, *connection);
    const ConversationServiceResult<QList<ConversationFolder>> folders = co_await token.task(std::move(folding));
    if (!folders.ok())
        qCCritical(lcContentView).noquote()
            << "Failed to load conversation folders:" << Log::privateValue(folders.error.message);
    token.throwIfCancelled();
    // A reply that a newer load has already overtaken is dropped whole.
    if (generation < m_lastAppliedListLoad)
        co_return;
    m_lastAppliedListLoad = generation;

    applyConversations(fetched);
    const QString quickFolderID = UserDefaults::standard().stringValue(QString::fromLatin1(quickFolderIDKey));
    SidebarFolderLayout current = m_folderLayout;
    current.expandedFolderIDs = m_sidebarState->expandedFolderIDs();
    m_folderLayout = rebuiltSidebarFolderLayout(current, fetched, folders.value, quickFolderID);
    m_sidebarState->setExpandedFolderIDs(m_folderLayout.expandedFolderIDs);
    persistExpandedFolderIDs(m_folderLayout.expandedFolderIDs);
    pushSidebarContent();

    const QString root = m_openTabThreadIDs.value(0);
    bool rootListed = false;
    for (const Conversation& conversation : fetched)
        rootListed = rootListed || conversation.threadID == root;
    if (fetched.isEmpty()) {
        m_chatViewModel->disconnect();
        m_attachedThreadID.clear();
        m_openTabThreadIDs.clear();
        m_selectedTabIndex = 0;
        emit tabsChanged();
        setSelectedConversation(std::nullopt);
        setSelectedConversationIDs({});
    } else if (!root.isEmpty() && rootListed) {
        const quint64 run = startBranchLoad(root);
        co_await m_loadTabsTask->waitFor(token, run);
    } else if (const std::optional<Conversation> chosen = resolveInitialSelection(fetched, hint)) {
        setSelectedConversation(chosen);
        setSelectedConversationIDs({chosen->threadID});
        const quint64 run = startBranchLoad(chosen->threadID);
        co_await m_loadTabsTask->waitFor(token, run);
    }
    token.throwIfCancelled();

    if (!m_selectedConversation) {
        if (const std::optional<Conversation> chosen = resolveInitialSelection(fetched, hint)) {
            setSelectedConversation(chosen);
            setSelectedConversationIDs({chosen->threadID});
        }
    }
    // A failed trash request keeps the trash that is shown.
    if (!m_emptyTrashInFlight && trash.ok() && *trash.value != m_trashedConversations) {
        m_trashedConversations = *trash.value;
        pushSidebarContent();
    }
    sanitizeSidebarSelection();
}

void ContentView::applyConversations(const QList<Conversation>& conversations)
{
    if (conversations == m_conversations)
        return;
    m_conversations = conversations;
    if (m_appState)
        m_appState->conversations = conversations;
    // The selected conversation follows its record (a rename, a refiling).
    if (m_selectedConversation) {
        for (const Conversation& conversation : conversations) {
            if (conversation.threadID == m_selectedConversation->threadID && conversation != *m_selectedConversation) {
                m_selectedConversation = conversation;
                emit selectionChanged();
                break;
            }
        }
    }
    emit conversationsChanged();
}

void ContentView::scheduleEmptyListRetry()
{
    if (m_emptyListRetryCount >= maxEmptyListRetries)
        return;
    if (m_emptyListRetryTask.isRunning())
        return;
    ++m_emptyListRetryCount;
    m_emptyListRetryTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(emptyListRetryDelay);
        m_loadConversationsTask->start([this](CancelToken load) { return loadConversations(load); });
    });
}

void ContentView::sanitizeSidebarSelection()
{
    SidebarSelectionBindings bindings;
    bindings.selectedConversationIDs = m_sidebarState->selectedConversationIDs();
    bindings.selectedConversation = m_selectedConversation;
    bindings.selectedFolderID = m_sidebarState->selectedFolderID();
    bindings.sidebarSelectionAnchorThreadID = m_sidebarSelectionAnchorThreadID;
    bindings.sanitize(m_conversations, m_folderLayout.folders);
    m_sidebarSelectionAnchorThreadID = bindings.sidebarSelectionAnchorThreadID;
    m_sidebarState->setSelectedFolderID(bindings.selectedFolderID);
    setSelectedConversation(bindings.selectedConversation);
    setSelectedConversationIDs(bindings.selectedConversationIDs);
}

// MARK: new conversations

QCoro::Task<> ContentView::createConversation()
{
    try {
        co_await createConversation(m_viewToken);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::createConversation(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    QCoro::Task<ConversationServiceResult<Conversation>> creating =
        m_conversationService.createConversation(token, *connection);
    const ConversationServiceResult<Conversation> created = co_await token.task(std::move(creating));
    if (!created.ok()) {
        qCCritical(lcContentView).noquote()
            << "Failed to create conversation:" << Log::privateValue(created.error.message);
        co_return;
    }
    placeConversationAtTop(*created.value);
}

QCoro::Task<> ContentView::adoptConversation(Conversation conversation)
{
    try {
        co_await adoptConversation(m_viewToken, conversation);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::adoptConversation(CancelToken token, Conversation conversation)
{
    token.throwIfCancelled();
    setWorkspaceModeToChat();
    placeConversationAtTop(conversation);
    co_return;
}

QCoro::Task<> ContentView::sendServiceText(QString text)
{
    try {
        co_await sendServiceText(m_viewToken, text);
    } catch (const TaskCancelled&) {
    }
}

QCoro::Task<> ContentView::sendServiceText(CancelToken token, QString text)
{
    setWorkspaceModeToChat();
    co_await createConversation(token);
    // The draft lands even when no conversation could be made: in the one already shown.
    auto* chat = m_appState ? qobject_cast<ChatViewModel*>(m_appState->chatViewModel.data()) : nullptr;
    if (!chat)
        co_return;
    chat->setPendingDraftText(text);
    chat->setPendingDraftTick(chat->pendingDraftTick() + 1); // wraps at the maximum
}

void ContentView::placeConversationAtTop(const Conversation& conversation)
{
    QList<Conversation> conversations = m_conversations;
    conversations.prepend(conversation);
    m_conversations = conversations;
    if (m_appState)
        m_appState->conversations = conversations;
    if (conversation.folderID.value_or(QString()).isEmpty()) {
        m_folderLayout.sidebarOrder =
            sidebarOrderPlacingNewConversation(m_folderLayout.sidebarOrder, m_folderLayout.folders, conversation.threadID);
    }
    emit conversationsChanged();
    pushSidebarContent();
    setSelectedConversation(conversation);
    setSelectedConversationIDs({conversation.threadID});
}
