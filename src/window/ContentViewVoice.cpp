// The hands-free voice workspace of the main window: the window's own voice session, the voice
// screen in the main column, the navigator column in the sidebar, and the state hub's voice flag.
#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "voice/ChatDuplexSession.h"
#include "voice/VoiceConversationView.h"
#include "window/ConversationSidebar.h"
#include "window/VoiceConversationSidebar.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QGuiApplication>

namespace {

const QString kVoiceWorkspaceEngineLabel = QStringLiteral("Cascade");
constexpr int kVoiceWorkspaceMinimumWidth = 320;

} // namespace

void ContentView::buildVoiceWorkspace()
{
    m_cascadeVoiceSession = new ChatDuplexSession(this);
    m_sidebar->column()->setColumn(SidebarColumnView::Column::voice,
                               new SidebarVoiceNavigatorColumn(m_cascadeVoiceSession, kVoiceWorkspaceEngineLabel));

    connect(m_cascadeVoiceSession, &VoiceSessionControlling::sessionStateChanged, this, &ContentView::syncVoiceActiveFlag);
    // The session's activity is one of its details.
    connect(m_cascadeVoiceSession, &VoiceSessionControlling::detailsChanged, this, &ContentView::syncVoiceActiveFlag);
    connect(m_tabs, &ConversationTabs::tabsChanged, this, [this] {
        // Another conversation in front: the screen follows it, and a running session stops.
        if (m_voiceConversationView)
            m_voiceConversationView->setThreadID(currentTabThreadID());
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ContentView::handleScenePhaseChange);
    UserDefaults::standard().observe(QString::fromLatin1(voiceConversationModeKey), this, [this] {
        // The switch decides whether voice may be in front, and so the rail, the sidebar and the
        // main column.
        applyWorkspaceModeToViews();
        refreshWindowLayout();
        emit workspaceModeChanged();
    });
}

bool ContentView::voiceConversationModeAvailable()
{
    return UserDefaults::standard().boolValue(QString::fromLatin1(voiceConversationModeKey), false)
        && !stashVoiceConversationMode;
}

VoiceConversationView* ContentView::voiceConversationView() const
{
    return m_voiceConversationView;
}

QWidget* ContentView::voiceWorkspaceView()
{
    if (!m_voiceConversationView) {
        m_voiceConversationView =
            new VoiceConversationView(m_cascadeVoiceSession, m_endpoint.data(), currentTabThreadID());
        m_voiceConversationView->setObjectName(QStringLiteral("voiceConversationWorkspaceView"));
        m_voiceConversationView->setMinimumWidth(kVoiceWorkspaceMinimumWidth);
    } else {
        m_voiceConversationView->setThreadID(currentTabThreadID());
    }
    return m_voiceConversationView;
}

void ContentView::syncVoiceActiveFlag()
{
    if (workspaceMode() != MainWorkspaceMode::Voice || !m_appState)
        return;
    m_appState->isVoiceActive = m_cascadeVoiceSession->isSessionActive();
}

void ContentView::handleScenePhaseChange(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive || !m_cascadeVoiceSession->isSessionActive())
        return;
    m_cascadeVoiceSession->stop();
}

void ContentView::followVoiceWorkspace()
{
    // Voice left the front without a switch (voice conversation mode turned off, or the stored
    // mode written elsewhere): the microphone does not stay open behind another workspace.
    if (!m_cascadeVoiceSession || workspaceMode() == MainWorkspaceMode::Voice
        || !m_cascadeVoiceSession->isSessionActive())
        return;
    m_cascadeVoiceSession->stop();
    if (m_appState)
        m_appState->isVoiceActive = false;
}
