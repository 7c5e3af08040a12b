#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QPointer>

#include <optional>

// The backend's voice session status: whether its voice conversation pane is on. The stored
// voice conversation mode follows it, so the voice workspace is offered exactly while it is.
class VoiceSessionStatus
{
public:
    static constexpr const char* conversationModeKey = "voice_conversation_mode_enabled";

    // A JSON boolean, or a number (non-zero is true); nothing for any other value.
    static std::optional<bool> flagValue(const QJsonValue& value);

    explicit VoiceSessionStatus(QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

    // "voice_conversation_pane_enabled" of "voice_session/status"; nothing for a failed
    // request, an error answer or a reply without a usable flag.
    QCoro::Task<std::optional<bool>> fetchConversationPaneEnabled(CancelToken token, BackendConnection connection) const;
    // Fetches the flag and stores it as the voice conversation mode when it differs.
    QCoro::Task<> refresh(CancelToken token, BackendConnection connection) const;

private:
    QPointer<QNetworkAccessManager> m_session;
};
