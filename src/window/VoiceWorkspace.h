#pragma once

#include "app/BackendEndpointRef.h"
#include "app/MainWorkspaceMode.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class BackendEndpoint;
class ChatDuplexSession;
class SidebarColumnView;
class VoiceConversationView;
class QWidget;

// The main window's hands-free voice workspace: the window's own voice session, the voice screen
// in the main column bound to the conversation in front, the navigator column in the sidebar, and
// the state hub's voice flag.
class VoiceWorkspace : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* modeKey = "voice_conversation_mode_enabled";
    // On: the voice workspace is parked and never comes to the front; off, it does while voice
    // conversation mode is on.
    static constexpr bool stashMode = MainWorkspaceModes::voiceStashed;
    // The stash in force: stashMode, unless a test has unparked the workspace to reach what it
    // holds (nothing else changes it).
    static bool isStashed();
    static void setStashedForTesting(std::optional<bool> stashed);

    struct Context
    {
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        SidebarColumnView* sidebar = nullptr;
        std::function<QString()> currentTabThreadID;
        std::function<bool()> isInFront;
        // The stored mode switch changed: voice may or may not stand in front now.
        std::function<void()> modeSwitched;
    };

    VoiceWorkspace(Context context, QObject* parent = nullptr);

    // Voice conversation mode is on and the voice workspace is not stashed (isStashed).
    static bool modeAvailable();

    ChatDuplexSession* session() const { return m_session; }
    VoiceConversationView* conversationView() const;
    // The voice screen for the main column, made the first time, following the tab in front.
    QWidget* workspaceView();
    // Another conversation in front: the screen follows it, and a running session stops.
    void followTab();
    // In the voice mode, AppState::isVoiceActive follows the session's activity.
    void syncVoiceActiveFlag();
    // Any phase but active ends a running voice session.
    void handleScenePhaseChange(Qt::ApplicationState state);
    // Voice left the front: a running session stops.
    void followWorkspace();
    // The stored voice conversation mode follows the backend's voice session status.
    void refreshSessionStatus();

private:
    const Context m_context;
    ChatDuplexSession* m_session = nullptr;
    QPointer<VoiceConversationView> m_conversationView;
    OwnedTask m_statusTask;
};
