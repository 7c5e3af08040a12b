#include "window/ContentView.h"

#include "chat/approvals/TypingHandedBack.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/transcript/ChatView.h"
#include "window/ConversationSidebar.h"
#include "window/MainWorkspaces.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarConversationListView.h"

#include <QPointer>
#include <QTextEdit>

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
    // A conversation clicked and typed to at once: the words are for its composer.
    TypingHandedBack::watchCharacters(m_sidebar->conversationList()->list(), [chat = QPointer<ChatView>(m_chatView)]() -> QWidget* {
        ChatTextView* field = chat && chat->isVisible() ? chat->inputBar()->textView() : nullptr;
        return field ? field->findChild<QTextEdit*>() : nullptr;
    });
}
