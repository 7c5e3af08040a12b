#include "window/ConversationListLoader.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewListRules.h"
#include "window/ContentViewLog.h"
#include "window/ConversationListModel.h"
#include "window/ConversationSelection.h"
#include "window/ConversationTabs.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/ExpandedFolderStorage.h"
#include "window/sidebar/SidebarListState.h"

ConversationListLoader::ConversationListLoader(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_loads(new TrackedTaskSlot(this))
{
}

bool ConversationListLoader::isLoading() const
{
    return m_loads->isRunning();
}

quint64 ConversationListLoader::restart()
{
    return m_loads->start([this](CancelToken token) { return load(token); });
}

QCoro::Task<> ConversationListLoader::reload(CancelToken token)
{
    const quint64 run = restart();
    return m_loads->waitFor(token, run);
}

QCoro::Task<> ConversationListLoader::load(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (!connection)
        co_return;
    ConversationListModel& list = *m_context.list;
    ConversationSelection& selection = *m_context.selection;
    ConversationTabs& tabs = *m_context.tabs;
    const quint64 generation = ++m_loadsStarted;
    const quint64 placementsBefore = list.placementCount();
    QCoro::Task<ConversationListReply> sending = ConversationService::fetchConversationList(token, *connection);
    const ConversationListReply reply = co_await token.task(std::move(sending));
    if (!reply.conversations) {
        if (reply.failure)
            qCCritical(lcContentView).noquote() << "Failed to load conversations:" << Log::privateValue(*reply.failure);
        co_return;
    }
    const std::optional<QString> hint = currentThreadIDHeader(reply.currentThreadHeader);
    QList<Conversation> fetched = *reply.conversations;

    if (!fetched.isEmpty()) {
        m_loadedOnce = true;
        m_emptyRetryTask.cancel();
        m_emptyRetryCount = 0;
    } else {
        const bool keep = m_loadedOnce || !list.conversations().isEmpty();
        qCCritical(lcContentView).noquote()
            << QStringLiteral("loadConversations: backend returned %1 conversations while %2 known; %3 and re-fetching")
                   .arg(0)
                   .arg(list.conversations().size())
                   .arg(keep ? QStringLiteral("keeping current list") : QStringLiteral("applying empty list"));
        scheduleEmptyRetry();
        if (keep)
            co_return;
    }

    QCoro::Task<ConversationServiceResult<QList<Conversation>>> trashing =
        m_service.fetchTrashedConversations(token, *connection);
    const ConversationServiceResult<QList<Conversation>> trash = co_await token.task(std::move(trashing));
    QCoro::Task<ConversationServiceResult<QList<ConversationFolder>>> folding = m_service.fetchFolders(token, *connection);
    const ConversationServiceResult<QList<ConversationFolder>> folders = co_await token.task(std::move(folding));
    if (!folders.ok())
        qCCritical(lcContentView).noquote()
            << "Failed to load conversation folders:" << Log::privateValue(folders.error.message);
    token.throwIfCancelled();
    // A reply that a newer load has already overtaken is dropped whole.
    if (generation < m_lastApplied)
        co_return;
    m_lastApplied = generation;
    // A conversation made here while the reply was on its way stays listed, and open: the reply
    // was read before it existed.
    fetched = list.withPlacementsSince(placementsBefore, fetched);

    if (fetched != list.conversations()) {
        list.assignConversations(fetched);
        // The open conversation follows its record (a rename, a refiling).
        selection.followRecords(fetched);
        list.notifyConversationsChanged();
    }
    const QString quickFolderID = UserDefaults::standard().stringValue(QString::fromLatin1(quickFolderIDKey));
    SidebarFolderLayout current = list.folderLayout();
    current.expandedFolderIDs = m_context.sidebar->expandedFolderIDs();
    const SidebarFolderLayout rebuilt = rebuiltSidebarFolderLayout(current, fetched, folders.value, quickFolderID);
    list.setFolderLayout(rebuilt);
    m_context.sidebar->setExpandedFolderIDs(rebuilt.expandedFolderIDs);
    persistExpandedFolderIDs(rebuilt.expandedFolderIDs);
    list.showInSidebar();

    const QString root = tabs.rootThreadID();
    bool rootListed = false;
    for (const Conversation& conversation : fetched)
        rootListed = rootListed || conversation.threadID == root;
    if (fetched.isEmpty()) {
        m_context.detachChat();
        tabs.closeAll();
        selection.setSelectedConversation(std::nullopt);
        selection.setSelectedConversationIDs({});
    } else if (!root.isEmpty() && rootListed) {
        QCoro::Task<> branching = tabs.loadBranches(token, root);
        co_await std::move(branching);
    } else if (const std::optional<Conversation> chosen = ConversationSelection::initialSelection(fetched, hint)) {
        selection.select(*chosen);
        QCoro::Task<> branching = tabs.joinBranchLoad(token, chosen->threadID);
        co_await std::move(branching);
    }
    token.throwIfCancelled();

    if (!selection.selectedConversation()) {
        if (const std::optional<Conversation> chosen = ConversationSelection::initialSelection(fetched, hint))
            selection.select(*chosen);
    }
    // A failed trash request keeps the trash that is shown.
    if (!m_context.emptyTrashInFlight() && trash.ok() && *trash.value != list.trashed()) {
        list.setTrashed(*trash.value);
        list.showInSidebar();
    }
    selection.sanitize();
}

void ConversationListLoader::scheduleEmptyRetry()
{
    if (m_emptyRetryCount >= maxEmptyListRetries)
        return;
    if (m_emptyRetryTask.isRunning())
        return;
    ++m_emptyRetryCount;
    m_emptyRetryTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(emptyListRetryDelay);
        restart();
    });
}
