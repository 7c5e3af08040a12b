#pragma once

#include "app/BackendEndpointRef.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BackendEndpoint;
class ChatDuplexSession;
class ChatView;
class ChatVoiceAlerts;
class VoiceInputManager;

// The voice service of one chat screen: dictation into its composer (insert mode, push-to-talk
// and sending on release as "voice_prefs" say), the hands-free session fed by the screen's own
// chat stream, speech output through the shared TTSManager, and the screen's voice prompts.
// Installed once per ChatView and owned by it.
class VoiceChatBinding : public QObject
{
    Q_OBJECT
public:
    // Installs the service in `chatView` (and the chat's read-aloud hook, once per process).
    static VoiceChatBinding* install(ChatView* chatView, BackendEndpoint* backend);

    VoiceInputManager* dictation() const { return m_dictation; }
    ChatVoiceAlerts* alerts() const { return m_alerts; }
    ChatDuplexSession* duplexSession() const { return m_duplex; }

private:
    VoiceChatBinding(ChatView* chatView, BackendEndpoint* backend);
    void applyTranscript(const QString& text);
    void autoSend(const QString& text);
    void refreshComposer();
    void installHandsFree(ChatView* chatView);
    void publishDuplexState();

    QPointer<ChatView> m_chatView;
    BackendEndpointRef m_backend;
    VoiceInputManager* m_dictation = nullptr;
    ChatVoiceAlerts* m_alerts = nullptr;
    ChatDuplexSession* m_duplex = nullptr;
    QString m_textBeforeDictation;
    // The backend's address and token the preferences were last read from.
    QString m_loadedAddress;
};
