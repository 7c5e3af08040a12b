#include "window/ConversationTabs.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ContentViewTabRules.h"
#include "window/ConversationListModel.h"
#include "window/ConversationSelection.h"
#include "window/TrackedTaskSlot.h"

ConversationTabs::ConversationTabs(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_branchLoads(new TrackedTaskSlot(this))
{
}

QString ConversationTabs::currentThreadID() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_threadIDs.size())
        return QString();
    return m_threadIDs.at(m_selectedIndex);
}

std::optional<Conversation> ConversationTabs::findConversation(const QString& threadID) const
{
    return lookUpConversation(m_context.list->conversations(), m_context.list->trashed(), m_branchMetadata, threadID);
}

void ConversationTabs::showConversation(const Conversation& conversation)
{
    const QString threadID = conversation.threadID;
    if (!m_threadIDs.isEmpty() && m_threadIDs.first() == threadID)
        return;
    m_threadIDs = {threadID};
    m_selectedIndex = 0;
    followAndNotify();
    announce(threadID);
    startBranchLoad(threadID);
}

void ConversationTabs::selectTab(int index)
{
    if (index < 0 || index >= m_threadIDs.size())
        return;
    const bool changed = index != m_selectedIndex;
    m_selectedIndex = index;
    // The root tab's conversation stays the selected row.
    if (const std::optional<Conversation> root = findConversation(m_threadIDs.first()))
        m_context.selection->select(*root);
    if (changed)
        followAndNotify();
    // The backend learns the thread now in front; nobody waits for it.
    announce(currentThreadID());
}

void ConversationTabs::pickTab(int index)
{
    m_selectedIndex = index;
    if (!m_threadIDs.isEmpty()) {
        if (const std::optional<Conversation> found = findConversation(m_threadIDs.first()))
            m_context.selection->selectQuietly(*found);
    }
    followAndNotify();
}

void ConversationTabs::selectBranchTab(const QString& threadID)
{
    const qsizetype index = m_threadIDs.indexOf(threadID);
    if (index < 0)
        return;
    pickTab(int(index));
}

void ConversationTabs::openAlone(const Conversation& root)
{
    m_threadIDs = {root.threadID};
    m_selectedIndex = 0;
    m_context.selection->selectQuietly(root);
    emit tabsChanged();
}

void ConversationTabs::closeAll()
{
    m_threadIDs.clear();
    m_selectedIndex = 0;
    emit tabsChanged();
}

void ConversationTabs::dropBranch(const QString& threadID)
{
    m_branchMetadata.remove(threadID);
    m_threadIDs.removeAll(threadID);
}

void ConversationTabs::clampSelection()
{
    if (m_selectedIndex >= m_threadIDs.size())
        m_selectedIndex = m_threadIDs.isEmpty() ? 0 : int(m_threadIDs.size()) - 1;
    emit tabsChanged();
}

void ConversationTabs::addBranch(const Conversation& branch)
{
    m_branchMetadata.insert(branch.threadID, BranchMetadataEntry{branch.title, branch.createdAt});
    m_threadIDs.append(branch.threadID);
    m_selectedIndex = int(m_threadIDs.size()) - 1;
}

void ConversationTabs::retitleBranch(const QString& threadID, const QString& title)
{
    const auto entry = m_branchMetadata.find(threadID);
    if (entry == m_branchMetadata.end())
        return;
    entry->title = title;
    emit tabsChanged();
}

void ConversationTabs::followAndNotify()
{
    followCurrentTab();
    emit tabsChanged();
}

quint64 ConversationTabs::startBranchLoad(const QString& rootThreadID)
{
    m_branchLoadRoot = rootThreadID;
    m_branchLoadRun =
        m_branchLoads->start([this, rootThreadID](CancelToken token) { return runBranchLoad(token, rootThreadID); });
    return m_branchLoadRun;
}

QCoro::Task<> ConversationTabs::waitForBranchLoad(CancelToken token, quint64 run)
{
    return m_branchLoads->waitFor(token, run);
}

QCoro::Task<> ConversationTabs::loadBranches(CancelToken token, QString rootThreadID)
{
    const quint64 run = startBranchLoad(rootThreadID);
    return m_branchLoads->waitFor(token, run);
}

QCoro::Task<> ConversationTabs::joinBranchLoad(CancelToken token, QString rootThreadID)
{
    if (m_branchLoads->isRunning() && m_branchLoadRoot == rootThreadID)
        return m_branchLoads->waitFor(token, m_branchLoadRun);
    return loadBranches(token, rootThreadID);
}

void ConversationTabs::announce(const QString& threadID)
{
    m_announceTask.start([this, threadID](CancelToken token) { return announceCurrentThread(token, threadID); });
}

QCoro::Task<> ConversationTabs::announceCurrentThread(CancelToken token, QString threadID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (!connection)
        co_return;
    QCoro::Task<bool> announcing = m_service.setCurrentThread(token, *connection, threadID);
    co_await token.task(std::move(announcing)); // the service logs a failure
}

QCoro::Task<> ConversationTabs::runBranchLoad(CancelToken token, QString rootThreadID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (!connection)
        co_return;
    QCoro::Task<ConversationServiceResult<QList<ConversationBranch>>> fetching =
        m_service.fetchBranches(token, *connection, rootThreadID);
    const ConversationServiceResult<QList<ConversationBranch>> branches = co_await token.task(std::move(fetching));
    if (!branches.ok()) {
        qCCritical(lcContentView).noquote() << "Failed to load branches:" << Log::privateValue(branches.error.message);
        co_return;
    }
    token.throwIfCancelled();
    const ConversationBranchTabs tabs = branchTabsFor(rootThreadID, *branches.value);
    m_branchMetadata = tabs.metadata;
    const int selected = clampedSelectedTabIndex(m_selectedIndex, int(tabs.tabThreadIDs.size()));
    if (m_threadIDs == tabs.tabThreadIDs && selected == m_selectedIndex)
        co_return;
    m_threadIDs = tabs.tabThreadIDs;
    m_selectedIndex = selected;
    followAndNotify();
}
