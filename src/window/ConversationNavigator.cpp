#include "window/ConversationNavigator.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "window/ConversationListModel.h"
#include "window/ConversationSelection.h"
#include "window/ConversationTabs.h"

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kNavigatorBranchRetryDelay{150};

} // namespace

ConversationNavigator::ConversationNavigator(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

void ConversationNavigator::activateSelectedTab(const std::function<void()>& onOpened)
{
    ConversationTabs& tabs = *m_context.tabs;
    if (!tabs.currentThreadID().trimmed().isEmpty())
        tabs.followCurrentTab();
    if (onOpened)
        onOpened();
}

QCoro::Task<QString> ConversationNavigator::resolveRootThreadID(CancelToken token, QString threadID,
                                                                std::optional<QString> rootHint)
{
    if (rootHint && !rootHint->trimmed().isEmpty())
        co_return rootHint->trimmed();
    if (m_context.list->listedConversation(threadID))
        co_return threadID;
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    const bool ready = m_context.endpoint && endpointState(m_context.endpoint).isReady();
    if (ready && connection) {
        QCoro::Task<std::optional<QString>> fetching = m_service.fetchParentThreadID(token, *connection, threadID);
        const std::optional<QString> parent = co_await token.task(std::move(fetching));
        if (parent && !parent->isEmpty())
            co_return *parent;
    }
    co_return threadID;
}

QCoro::Task<> ConversationNavigator::openConversation(CancelToken token, QString threadID,
                                                      std::optional<QString> rootThreadID,
                                                      std::function<void()> onFailure, std::function<void()> onOpened)
{
    ConversationTabs& tabs = *m_context.tabs;
    auto fail = [&onFailure] {
        if (onFailure)
            onFailure();
    };
    // A cancelled request still runs its failure closure.
    const CancelToken::HookId failureHook = token.onCancel([onFailure] {
        if (onFailure)
            onFailure();
    });
    QCoro::Task<QString> resolving = resolveRootThreadID(token, threadID, rootThreadID);
    const QString root = co_await token.task(std::move(resolving));
    const std::optional<Conversation> listed = m_context.list->listedConversation(root);
    if (!listed) {
        m_context.alert(tr("Conversation not found"),
                        tr("This thread isn’t in your sidebar. It may have been deleted, moved to Trash, or is "
                           "not loaded yet."));
        fail();
        co_return;
    }
    tabs.openAlone(*listed);
    QCoro::Task<> branching = tabs.loadBranches(token, root);
    co_await std::move(branching);
    token.removeHook(failureHook);
    if (threadID == root) {
        const qsizetype index = tabs.threadIDs().indexOf(root);
        if (index < 0) {
            m_context.alert(tr("Couldn’t open conversation"),
                            tr("This conversation tab isn’t available. Try again from the sidebar."));
            fail();
            co_return;
        }
        tabs.selectTab(int(index));
        activateSelectedTab(onOpened);
        co_return;
    }
    qsizetype index = tabs.threadIDs().indexOf(threadID);
    if (index < 0) {
        // Branch tabs that arrive just after the load get one more chance.
        const CancelToken::HookId retryHook = token.onCancel([onFailure] {
            if (onFailure)
                onFailure();
        });
        co_await token.sleep(kNavigatorBranchRetryDelay);
        token.removeHook(retryHook);
        index = tabs.threadIDs().indexOf(threadID);
        if (index < 0) {
            m_context.alert(tr("Couldn’t open tab"),
                            tr("The branch tab for this activity isn’t available. Open the conversation from the "
                               "sidebar or try again after branches load."));
            fail();
            co_return;
        }
    }
    tabs.selectTab(int(index));
    activateSelectedTab(onOpened);
}

void ConversationNavigator::startOpenConversation(const QString& threadID, const std::optional<QString>& rootThreadID,
                                                  std::function<void()> onFailure, std::function<void()> onOpened)
{
    m_openings.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_openings.emplace_back().start(
        [this, threadID, rootThreadID, onFailure = std::move(onFailure), onOpened = std::move(onOpened)](CancelToken token) {
            return openConversation(token, threadID, rootThreadID, onFailure, onOpened);
        });
}

void ConversationNavigator::openSearchResult(const QString& threadID, int messageIndex,
                                             const std::optional<QString>& parentThreadID)
{
    const QString root = parentThreadID.value_or(threadID);
    const std::optional<Conversation> conversation = m_context.list->listedConversation(root);
    if (!conversation)
        return;
    m_context.selection->select(*conversation);
    m_context.launch([this, root, threadID, messageIndex](CancelToken token) -> QCoro::Task<> {
        ConversationTabs& shown = *m_context.tabs;
        QCoro::Task<> branching = shown.loadBranches(token, root);
        co_await std::move(branching);
        if (threadID != root) {
            const int index = int(shown.threadIDs().indexOf(threadID));
            if (index >= 0) {
                shown.selectTab(index);
                shown.announce(threadID);
            }
        }
        m_scrollToMessageIndex = messageIndex;
        m_context.scrollChatTo(messageIndex);
    });
}
