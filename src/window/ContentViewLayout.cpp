// The window's frame (MainWindowFrame), built with what it shows of the window.
#include "window/ContentView.h"

#include "app/AppState.h"
#include "window/ContentViewTabRules.h"
#include "window/MainWindowFrame.h"
#include "window/MainWorkspaces.h"
#include "window/WindowLifecycle.h"

#include <QPointer>

void ContentView::buildWindowLayout()
{
    MainWindowFrame::Context frame;
    frame.backend = m_backend;
    frame.endpoint = m_endpoint;
    frame.appState = m_appState;
    frame.shellPoller = m_shellPoller;
    frame.list = m_list;
    frame.tabs = m_tabs;
    frame.branches = m_branches;
    frame.tabCommands = m_tabCommands;
    frame.navigator = m_navigator;
    frame.sidebar = m_sidebar;
    frame.activity = m_activity;
    frame.chatView = m_chatView;
    frame.chat = m_chatViewModel;
    frame.memoryInspector = m_workspaces->memoryInspectorViewModel();
    frame.terminalState = m_lifecycle->terminalState();
    frame.pluginDashboard = m_lifecycle->pluginDashboardViewModel();
    frame.approvalPrompts = m_lifecycle->approvalPrompts();
    frame.backendStatusView = m_lifecycle->backendStatusView();
    frame.influence = m_influence;
    frame.startup = m_startup;
    frame.toolbar.appState = m_appState;
    frame.toolbar.activity = m_activity;
    frame.toolbar.inbox = m_inbox;
    frame.toolbar.knowledgeLibrary = m_workspaces->knowledgeLibraryViewModel();
    frame.toolbar.vaultSession = m_workspaces->vaultWorkspaceSession();
    frame.toolbar.knowledgeRightPane = [this] { return m_workspaces->knowledgeRightPaneSelection(); };
    frame.toolbar.resultsRightPane = [this] { return m_workspaces->resultsRightPaneSelection(); };
    frame.toolbar.vaultRightPane = [this] { return m_workspaces->vaultRightPaneSelection(); };
    frame.workspaceMode = [this] { return m_workspaces->mode(); };
    frame.setWorkspaceMode = [this](MainWorkspaceMode mode) { m_workspaces->setMode(mode); };
    frame.workspaceView = [this](MainWorkspaceMode mode) { return m_workspaces->workspaceView(mode); };
    frame.workspaceRightPane = [this](MainWorkspaceMode mode) { return m_workspaces->workspaceRightPane(mode); };
    const QPointer<ContentView> self(this);
    frame.newConversation = [self] {
        if (self)
            self->startCreateConversation();
    };
    frame.parentThreadID = &activityParentThreadID;
    m_frame->build(std::move(frame));
}
