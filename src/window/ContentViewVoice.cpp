// The hands-free voice workspace of the main window (VoiceWorkspace), built with what it needs of
// the window.
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"

#include "window/ConversationSidebar.h"
#include "window/VoiceWorkspace.h"

void ContentView::buildVoiceWorkspace()
{
    VoiceWorkspace::Context voice;
    voice.endpoint = m_endpoint;
    voice.appState = m_appState;
    voice.sidebar = m_sidebar->column();
    voice.currentTabThreadID = [this] { return currentTabThreadID(); };
    voice.isInFront = [this] { return workspaceMode() == MainWorkspaceMode::Voice; };
    voice.modeSwitched = [this] {
        // The switch decides whether voice may be in front, and so the rail, the sidebar and the
        // main column.
        applyWorkspaceModeToViews();
        m_frame->refreshWindowLayout();
        emit workspaceModeChanged();
    };
    m_voice = new VoiceWorkspace(std::move(voice), this);
    connect(m_tabs, &ConversationTabs::tabsChanged, m_voice, &VoiceWorkspace::followTab);
}
