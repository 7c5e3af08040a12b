#include "window/ContentView.h"

#include "window/ConversationSidebar.h"
#include "window/MainWorkspaces.h"

void ContentView::buildSidebar()
{
    ConversationSidebar::Context sidebar;
    sidebar.host = this;
    sidebar.state = m_sidebarState;
    sidebar.list = m_list;
    sidebar.selection = m_selection;
    sidebar.listActions = m_listActions;
    sidebar.trash = m_trash;
    sidebar.nameSheets = m_nameSheets;
    sidebar.endpoint = m_endpoint;
    sidebar.setWorkspaceMode = [this](MainWorkspaceMode mode) { m_workspaces->setMode(mode); };
    sidebar.newConversation = [this] { startCreateConversation(); };
    sidebar.launch = [this](std::function<QCoro::Task<>(CancelToken)> body) { launchThreadTask(std::move(body)); };
    m_sidebar = new ConversationSidebar(std::move(sidebar), this);
}
