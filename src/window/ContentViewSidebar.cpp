#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendRequest.h"
#include "app/BackendEndpoint.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/ConversationMarkdownSavePanel.h"
#include "window/TrackedTaskSlot.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarModeRail.h"
#include "window/sidebar/SidebarSelectionBindings.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr int kContentViewSidebarWidth = 260;

} // namespace

void ContentView::buildSidebar()
{
    m_modeRail = new SidebarModeRail(this);
    m_modeRail->setOnSetWorkspaceMode([this](MainWorkspaceMode mode) { setWorkspaceMode(mode); });
    m_sidebarColumn = new SidebarColumnView(this);
    m_sidebarColumn->setFixedWidth(kContentViewSidebarWidth);
    m_conversationList = new SidebarConversationListView(m_sidebarState);
    m_sidebarColumn->setColumn(SidebarColumnView::Column::chat, m_conversationList);
    wireSidebarActions();
    pushSidebarContent();
}

void ContentView::setWorkspaceModeToChat()
{
    setWorkspaceMode(MainWorkspaceMode::Chat);
}

void ContentView::pushSidebarContent()
{
    SidebarListContent content;
    content.conversations = m_conversations;
    content.folders = m_folderLayout.folders;
    content.trashedConversations = m_trashedConversations;
    content.sidebarOrder = m_folderLayout.sidebarOrder;
    m_conversationList->setContent(content);
}

void ContentView::runListChange(std::function<QCoro::Task<>(CancelToken, BackendConnection)> change)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        return;
    m_listChangeTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_listChangeTasks.emplace_back().start(
        [this, change = std::move(change), connection = *connection](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> changing = change(token, connection);
            co_await token.task(std::move(changing));
            // Every list change ends in a full reload from the backend.
            QCoro::Task<> reloading = runTrackedListLoad(token);
            co_await token.task(std::move(reloading));
        });
}
