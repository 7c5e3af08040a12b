#include "window/ContentView.h"

#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarModeRail.h"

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
    m_list->setSidebarSink([this](const SidebarListContent& content) { m_conversationList->setContent(content); });
    wireSidebarActions();
    m_list->showInSidebar();
}
