#include "voice/VoiceSessionStatus.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>

std::optional<bool> VoiceSessionStatus::flagValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    return std::nullopt;
}

VoiceSessionStatus::VoiceSessionStatus(QPointer<QNetworkAccessManager> session)
    : m_session(std::move(session))
{
}

QCoro::Task<std::optional<bool>> VoiceSessionStatus::fetchConversationPaneEnabled(CancelToken token,
                                                                                  BackendConnection connection) const
{
    const BackendRequest request =
        makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("voice_session/status")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, m_session, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.isSuccess())
        co_return std::nullopt;
    const std::optional<QJsonValue> body = reply.json();
    if (!body || !body->isObject())
        co_return std::nullopt;
    co_return flagValue(body->toObject().value(QStringLiteral("voice_conversation_pane_enabled")));
}

QCoro::Task<> VoiceSessionStatus::refresh(CancelToken token, BackendConnection connection) const
{
    QCoro::Task<std::optional<bool>> fetching = fetchConversationPaneEnabled(token, connection);
    const std::optional<bool> enabled = co_await token.task(std::move(fetching));
    if (!enabled)
        co_return;
    const QString key = QString::fromLatin1(conversationModeKey);
    if (UserDefaults::standard().boolValue(key, false) != *enabled)
        UserDefaults::standard().setValue(key, *enabled);
}
