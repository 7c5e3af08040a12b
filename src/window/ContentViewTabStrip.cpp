// The tab strip over the chat, the branch tabs of the modern layout and the main chat following
// the selected tab.
#include "window/ContentView.h"

#include "window/ConversationTabCommands.h"

#include "app/PythonBackend.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewTabRules.h"
#include "window/ConversationTabStrip.h"
#include "window/NewConversationButton.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QPointer>

namespace {

bool contentViewVerticalTabStrip()
{
    return UserDefaults::standard().boolValue(QLatin1String(ContentView::verticalTabStripKey));
}

TabStripConditions contentViewTabStripConditions(const ContentView& view)
{
    TabStripConditions conditions;
    conditions.backendReady = view.isBackendReadyWithBaseURL();
    conditions.chatWorkspace = view.workspaceMode() == MainWorkspaceMode::Chat;
    conditions.verticalTabStrip = contentViewVerticalTabStrip();
    conditions.modernLayout = view.isLayoutModern();
    conditions.openTabCount = int(view.tabs()->threadIDs().size());
    return conditions;
}

QList<ConversationTab> contentViewConversationTabs(const ContentView& view)
{
    const ConversationTabs& tabs = *view.tabs();
    return conversationTabsFor(tabs.threadIDs(), tabs.selectedIndex(), view.listModel()->conversations(),
                               view.listModel()->trashed(), tabs.branchMetadata());
}

} // namespace

// MARK: showing tabs

bool ContentView::showsHorizontalTabStrip() const
{
    return ::showsHorizontalTabStrip(contentViewTabStripConditions(*this));
}

bool ContentView::showsBranchTabs() const
{
    return ::showsBranchTabs(contentViewTabStripConditions(*this));
}

QList<BranchTabsCapsule::Item> ContentView::branchTabItems() const
{
    return branchTabItemsFor(contentViewTabStripConditions(*this), contentViewConversationTabs(*this));
}

void ContentView::refreshTabStrips()
{
    if (!m_chatWorkspace)
        return;
    // Row in the classic layout, column with the vertical setting there; none in the modern one.
    const bool wantsStrip = !isLayoutModern();
    const Qt::Orientation orientation = contentViewVerticalTabStrip() ? Qt::Vertical : Qt::Horizontal;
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
                        co_await self->m_listActions->createConversation(token);
                });
        });
        m_tabStrip = new ConversationTabStrip(orientation, button, m_chatWorkspace);
        m_tabStrip->onPick = [this](int index) { m_tabs->pickTab(index); };
        m_tabStrip->onClose = [this](const QString& threadID) { m_branches->setBranchToClose(threadID); };
        m_tabStrip->onRename = [this](const QString& threadID) { m_tabCommands->beginTabRename(threadID); };
        stack->setDirection(orientation == Qt::Vertical ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        stack->insertWidget(0, m_tabStrip);
    }
    if (m_tabStrip)
        m_tabStrip->setTabs(contentViewConversationTabs(*this));
    // With no tab open the chat's place stays empty.
    m_chatView->setVisible(!currentTabThreadID().isEmpty());
    m_branchTabs->setItems(branchTabItems());
    // The canvas reads the capsule's size through its panel's layout, which keeps the size it
    // last saw until told: tell it now, so placing the window again gives the tabs their room.
    m_branchTabs->updateGeometry();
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

// MARK: commands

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
