// The workspaces beside the chat (MainWorkspaces), built with what they need of the window.
#include "window/ContentView.h"

#include "chat/transcript/ChatView.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/RightPaneHost.h"

void ContentView::buildWorkspaces()
{
    MainWorkspaces::Context workspaces;
    workspaces.backend = m_backend;
    workspaces.endpoint = m_endpoint;
    workspaces.appState = m_appState;
    workspaces.chat = m_chatViewModel;
    workspaces.tabs = m_tabs;
    workspaces.activity = m_activity;
    workspaces.shellPoller = m_shellPoller;
    workspaces.host = this;
    workspaces.sidebar = [this] { return m_sidebar; };
    workspaces.results = [this] { return m_results; };
    workspaces.vault = [this] { return m_vault; };
    workspaces.installStateHubActions = [this] { installStateHubActions(); };
    workspaces.rightPane = [this] { return m_frame->rightPane(); };
    workspaces.setRightPane = [this](RightPane pane) { m_frame->setRightPane(pane); };
    workspaces.makeActivityPane = [this]() -> QWidget* { return m_frame->makeRightPaneHost(RightPane::activity); };
    workspaces.refreshWindowLayout = [this] { m_frame->refreshWindowLayout(); };
    workspaces.focusChatComposer = [this] {
        if (m_chatView)
            m_chatView->focusComposer();
    };
    m_workspaces = new MainWorkspaces(std::move(workspaces), this);
}
