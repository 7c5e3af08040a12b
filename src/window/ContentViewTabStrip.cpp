// The tab strip over the chat, the branch tabs of the modern layout, tab commands and the
// navigation that brings a conversation (or one of its branch tabs) into view.
#include "window/ContentView.h"

#include "window/ConversationNameSheets.h"

#include "app/AppState.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewLog.h"
#include "window/ConversationTabStrip.h"
#include "window/NewConversationButton.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/SidebarListState.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QPointer>

namespace {

constexpr std::chrono::milliseconds kTabStripBranchRetryDelay{150};
constexpr std::chrono::seconds kTabStripRestoreTimeout{30};

} // namespace

// MARK: looking up and showing tabs

bool ContentView::verticalTabStrip() const
{
    return UserDefaults::standard().boolValue(QLatin1String(verticalTabStripKey));
}

bool ContentView::showsHorizontalTabStrip() const
{
    return isBackendReadyWithBaseURL() && workspaceMode() == MainWorkspaceMode::Chat && !verticalTabStrip()
           && !isLayoutModern();
}

bool ContentView::showsBranchTabs() const
{
    return isLayoutModern() && isBackendReadyWithBaseURL() && m_openTabThreadIDs.size() > 1;
}

QList<ConversationTab> ContentView::conversationTabs() const
{
    QList<ConversationTab> tabs;
    for (int index = 0; index < m_openTabThreadIDs.size(); ++index) {
        const QString& threadID = m_openTabThreadIDs.at(index);
        const std::optional<Conversation> found = findConversation(threadID);
        ConversationTab tab;
        tab.threadID = threadID;
        tab.title = ConversationTabStrip::tabTitle(threadID, found ? std::optional(found->title) : std::nullopt);
        tab.isSelected = index == m_selectedTabIndex;
        tab.isBranch = index != 0;
        tabs.append(tab);
    }
    return tabs;
}

QList<BranchTabsCapsule::Item> ContentView::branchTabItems() const
{
    QList<BranchTabsCapsule::Item> items;
    if (!showsBranchTabs())
        return items;
    for (const ConversationTab& tab : conversationTabs())
        items.append(BranchTabsCapsule::Item{tab.threadID, tab.title, tab.isSelected, !tab.isBranch});
    return items;
}

void ContentView::refreshTabStrips()
{
    if (!m_chatWorkspace)
        return;
    // Row in the classic layout, column with the vertical setting there; none in the modern one.
    const bool wantsStrip = !isLayoutModern();
    const Qt::Orientation orientation = verticalTabStrip() ? Qt::Vertical : Qt::Horizontal;
    if (m_tabStrip && (!wantsStrip || m_tabStrip->orientation() != orientation)) {
        delete m_tabStrip;
        m_tabStrip = nullptr;
    }
    auto* stack = static_cast<QBoxLayout*>(m_chatWorkspace->layout());
    if (wantsStrip && !m_tabStrip) {
        QPointer<ContentView> self(this);
        auto* button = new NewConversationButton([self] {
            if (self)
                self->m_createTask.start([self](CancelToken token) -> QCoro::Task<> {
                    if (self)
                        co_await self->createConversation(token);
                });
        });
        m_tabStrip = new ConversationTabStrip(orientation, button, m_chatWorkspace);
        m_tabStrip->onPick = [this](int index) { pickTab(index); };
        m_tabStrip->onClose = [this](const QString& threadID) { requestCloseBranch(threadID); };
        m_tabStrip->onRename = [this](const QString& threadID) { beginTabRename(threadID); };
        stack->setDirection(orientation == Qt::Vertical ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        stack->insertWidget(0, m_tabStrip);
    }
    if (m_tabStrip)
        m_tabStrip->setTabs(conversationTabs());
    // With no tab open the chat's place stays empty.
    m_chatView->setVisible(!currentTabThreadID().isEmpty());
    m_branchTabs->setItems(branchTabItems());
    // The canvas reads the capsule's size through its panel's layout, which keeps the size it
    // last saw until told: tell it now, so placing the window again gives the tabs their room.
    m_branchTabs->updateGeometry();
}

// MARK: picking and commands

void ContentView::pickTab(int index)
{
    m_selectedTabIndex = index;
    if (!m_openTabThreadIDs.isEmpty()) {
        const QString root = m_openTabThreadIDs.first();
        if (const std::optional<Conversation> found = findConversation(root)) {
            m_selectedConversation = found;
            m_sidebarState->setSelectedConversationIDs({root});
            emit selectionChanged();
        }
    }
    followCurrentTab();
    emit tabsChanged();
}

void ContentView::selectNextTab()
{
    const int n = int(m_openTabThreadIDs.size());
    if (m_showOnboarding || n < 2)
        return;
    selectTab((m_selectedTabIndex + 1 + n) % n);
}

void ContentView::selectPreviousTab()
{
    const int n = int(m_openTabThreadIDs.size());
    if (m_showOnboarding || n < 2)
        return;
    selectTab((m_selectedTabIndex - 1 + n) % n);
}

void ContentView::selectTabByIndex(int index)
{
    if (m_showOnboarding || m_shellPoller->hasPendingPrompt())
        return;
    if (index < 0 || index >= m_openTabThreadIDs.size())
        return;
    selectTab(index);
}

void ContentView::selectBranchTab(const QString& threadID)
{
    const qsizetype index = m_openTabThreadIDs.indexOf(threadID);
    if (index < 0)
        return;
    pickTab(int(index));
}

void ContentView::requestCloseBranch(const QString& threadID)
{
    setBranchToClose(threadID);
}

void ContentView::beginTabRename(const QString& threadID)
{
    // Only branch tabs are renamed here; the root tab is the conversation's row.
    if (threadID.isEmpty() || !m_branchMetadata.contains(threadID))
        return;
    const std::optional<Conversation> found = findConversation(threadID);
    if (found)
        m_nameSheets->beginRename(threadID, found->title);
}

void ContentView::pushRecentlyClosedBranch(const RecentlyClosedBranch& branch)
{
    m_recentlyClosedBranches.append(branch);
    refreshMenuCommandState();
}

void ContentView::reopenClosedTab()
{
    if (m_showOnboarding || m_recentlyClosedBranches.isEmpty())
        return;
    const RecentlyClosedBranch entry = m_recentlyClosedBranches.takeLast();
    if (!m_backend || !m_backend->baseURL())
        return;
    m_navigationTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_navigationTasks.emplace_back().start([this, entry](CancelToken token) {
        return reopenClosedBranch(token, entry.rootID, entry.branchID, entry.title);
    });
    refreshMenuCommandState();
}

// MARK: navigation

void ContentView::showNavigationAlert(const QString& title, const QString& message)
{
    if (navigationAlertPresenter) {
        navigationAlertPresenter(title, message);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void ContentView::activateSelectedTab(const std::function<void()>& onOpened)
{
    const QString threadID = currentTabThreadID().trimmed();
    if (!threadID.isEmpty())
        followCurrentTab();
    if (onOpened)
        onOpened();
}

QCoro::Task<QString> ContentView::resolveRootThreadID(CancelToken token, QString threadID, std::optional<QString> rootHint)
{
    if (rootHint && !rootHint->trimmed().isEmpty())
        co_return rootHint->trimmed();
    for (const Conversation& conversation : std::as_const(m_conversations)) {
        if (conversation.threadID == threadID)
            co_return threadID;
    }
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (m_backend && m_backend->state().isReady() && connection) {
        QCoro::Task<std::optional<QString>> fetching =
            m_conversationService.fetchParentThreadID(token, *connection, threadID);
        const std::optional<QString> parent = co_await token.task(std::move(fetching));
        if (parent && !parent->isEmpty())
            co_return *parent;
    }
    co_return threadID;
}

QCoro::Task<> ContentView::openConversation(CancelToken token, QString threadID, std::optional<QString> rootThreadID,
                                            std::function<void()> onFailure, std::function<void()> onOpened)
{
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
    std::optional<Conversation> listed;
    for (const Conversation& conversation : std::as_const(m_conversations)) {
        if (conversation.threadID == root) {
            listed = conversation;
            break;
        }
    }
    if (!listed) {
        showNavigationAlert(tr("Conversation not found"),
                            tr("This thread isn’t in your sidebar. It may have been deleted, moved to Trash, or is "
                               "not loaded yet."));
        fail();
        co_return;
    }
    m_openTabThreadIDs = {root};
    m_selectedTabIndex = 0;
    m_selectedConversation = listed;
    m_sidebarState->setSelectedConversationIDs({root});
    emit selectionChanged();
    emit tabsChanged();
    const quint64 load = startBranchLoad(root);
    co_await m_loadTabsTask->waitFor(token, load);
    token.removeHook(failureHook);
    if (threadID == root) {
        const qsizetype index = m_openTabThreadIDs.indexOf(root);
        if (index < 0) {
            showNavigationAlert(tr("Couldn’t open conversation"),
                                tr("This conversation tab isn’t available. Try again from the sidebar."));
            fail();
            co_return;
        }
        selectTab(int(index));
        activateSelectedTab(onOpened);
        co_return;
    }
    qsizetype index = m_openTabThreadIDs.indexOf(threadID);
    if (index < 0) {
        // Branch tabs that arrive just after the load get one more chance.
        const CancelToken::HookId retryHook = token.onCancel([onFailure] {
            if (onFailure)
                onFailure();
        });
        co_await token.sleep(kTabStripBranchRetryDelay);
        token.removeHook(retryHook);
        index = m_openTabThreadIDs.indexOf(threadID);
        if (index < 0) {
            showNavigationAlert(tr("Couldn’t open tab"),
                                tr("The branch tab for this activity isn’t available. Open the conversation from the "
                                   "sidebar or try again after branches load."));
            fail();
            co_return;
        }
    }
    selectTab(int(index));
    activateSelectedTab(onOpened);
}

QCoro::Task<> ContentView::reopenClosedBranch(CancelToken token, QString rootID, QString branchID, QString title)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (connection) {
        const std::optional<QUrl> branchURL =
            backendURLForID(QStringLiteral("conversations"), branchID, std::optional<QUrl>(connection->baseURL));
        if (branchURL) {
            BackendRequest request = makeBackendRequest(
                *connection, appendingPathSegments(*branchURL, QStringLiteral("restore")), "POST");
            request.timeout = kTabStripRestoreTimeout;
            QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
            co_await token.task(std::move(sending)); // success shows in the branch list below
        }
    }
    const quint64 load = startBranchLoad(rootID);
    co_await m_loadTabsTask->waitFor(token, load);
    const qsizetype index = m_openTabThreadIDs.indexOf(branchID);
    if (index < 0) {
        showNavigationAlert(tr("Couldn’t reopen tab"),
                            QStringLiteral("\"") + title + tr("\" has been permanently deleted or is not available anymore."));
        co_return;
    }
    selectTab(int(index));
}

void ContentView::startOpenConversation(const QString& threadID, const std::optional<QString>& rootThreadID,
                                        std::function<void()> onFailure, std::function<void()> onOpened)
{
    m_navigationTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_navigationTasks.emplace_back().start(
        [this, threadID, rootThreadID, onFailure = std::move(onFailure), onOpened = std::move(onOpened)](CancelToken token) {
            return openConversation(token, threadID, rootThreadID, onFailure, onOpened);
        });
}
