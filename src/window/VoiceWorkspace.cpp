#include "window/VoiceWorkspace.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "platform/UserDefaults.h"
#include "voice/ChatDuplexSession.h"
#include "voice/VoiceConversationView.h"
#include "voice/VoiceSessionStatus.h"
#include "window/VoiceConversationSidebar.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QGuiApplication>

namespace {

const QString kVoiceWorkspaceEngineLabel = QStringLiteral("Cascade");
constexpr int kVoiceWorkspaceMinimumWidth = 320;

std::optional<bool>& voiceStashedForTesting()
{
    static std::optional<bool> stashed;
    return stashed;
}

} // namespace

VoiceWorkspace::VoiceWorkspace(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    m_session = new ChatDuplexSession(this);
    m_context.sidebar->setColumn(SidebarColumnView::Column::voice,
                                 new SidebarVoiceNavigatorColumn(m_session, kVoiceWorkspaceEngineLabel));
    connect(m_session, &VoiceSessionControlling::sessionStateChanged, this, &VoiceWorkspace::syncVoiceActiveFlag);
    // The session's activity is one of its details.
    connect(m_session, &VoiceSessionControlling::detailsChanged, this, &VoiceWorkspace::syncVoiceActiveFlag);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &VoiceWorkspace::handleScenePhaseChange);
    UserDefaults::standard().observe(QString::fromLatin1(modeKey), this, [this] {
        if (m_context.modeSwitched)
            m_context.modeSwitched();
    });
}

bool VoiceWorkspace::isStashed()
{
    return voiceStashedForTesting().value_or(stashMode);
}

void VoiceWorkspace::setStashedForTesting(std::optional<bool> stashed)
{
    voiceStashedForTesting() = stashed;
}

bool VoiceWorkspace::modeAvailable()
{
    return UserDefaults::standard().boolValue(QString::fromLatin1(modeKey), false) && !isStashed();
}

VoiceConversationView* VoiceWorkspace::conversationView() const
{
    return m_conversationView;
}

QWidget* VoiceWorkspace::workspaceView()
{
    const QString threadID = m_context.currentTabThreadID();
    if (!m_conversationView) {
        m_conversationView = new VoiceConversationView(m_session, m_context.endpoint.data(), threadID);
        m_conversationView->setObjectName(QStringLiteral("voiceConversationWorkspaceView"));
        m_conversationView->setMinimumWidth(kVoiceWorkspaceMinimumWidth);
    } else {
        m_conversationView->setThreadID(threadID);
    }
    return m_conversationView;
}

void VoiceWorkspace::followTab()
{
    if (m_conversationView)
        m_conversationView->setThreadID(m_context.currentTabThreadID());
}

void VoiceWorkspace::syncVoiceActiveFlag()
{
    if (!m_context.isInFront() || !m_context.appState)
        return;
    m_context.appState->isVoiceActive = m_session->isSessionActive();
}

void VoiceWorkspace::handleScenePhaseChange(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive || !m_session->isSessionActive())
        return;
    m_session->stop();
}

void VoiceWorkspace::followWorkspace()
{
    // Voice left the front without a switch (voice conversation mode turned off, or the stored
    // mode written elsewhere): the microphone does not stay open behind another workspace.
    if (m_context.isInFront() || !m_session->isSessionActive())
        return;
    m_session->stop();
    if (m_context.appState)
        m_context.appState->isVoiceActive = false;
}

void VoiceWorkspace::refreshSessionStatus()
{
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (!connection)
        return;
    m_statusTask.start([connection = *connection, status = VoiceSessionStatus()](CancelToken token) {
        return status.refresh(token, connection);
    });
}
