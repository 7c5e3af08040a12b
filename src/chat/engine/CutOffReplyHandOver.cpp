#include "chat/engine/CutOffReplyHandOver.h"

#include "app/BackendReply.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatMessage.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

KAVO_LOGGING_CATEGORY(lcCutOffReplyHandOver, "CutOffReplyHandOver")

namespace CutOffReplyHandOver {

QJsonArray parts(const QList<ChatMessage>& shown)
{
    QJsonArray parts;
    for (const ChatMessage& message : shown) {
        if (message.bubbleType == BubbleType::agent) {
            parts.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                     {QStringLiteral("content"), message.text},
                                     {QStringLiteral("timestamp"), message.timestamp}});
        } else if (message.bubbleType == BubbleType::tool) {
            parts.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                     {QStringLiteral("tool_name"), message.toolName.value_or(QString())},
                                     {QStringLiteral("tool_call_id"), message.toolCallID.value_or(QString())},
                                     {QStringLiteral("args_summary"), message.toolArgsSummary.value_or(QString())},
                                     {QStringLiteral("result_preview"), message.text},
                                     {QStringLiteral("display_verb"), message.toolDisplayVerb.value_or(QString())},
                                     {QStringLiteral("display_detail"), message.toolDisplayDetail.value_or(QString())},
                                     {QStringLiteral("display_icon"), message.toolDisplayIcon.value_or(QString())},
                                     {QStringLiteral("success"), message.toolSuccess.value_or(false)},
                                     {QStringLiteral("timestamp"), message.timestamp}});
        }
    }
    return parts;
}

QJsonObject body(const QString& threadID, const QString& question, const QJsonArray& parts, bool dismissed)
{
    return QJsonObject{{QStringLiteral("thread_id"), threadID},
                       {QStringLiteral("question"), question},
                       {QStringLiteral("reply"), parts},
                       {QStringLiteral("dismissed"), dismissed}};
}

QCoro::Task<std::optional<bool>> post(CancelToken token, QPointer<QNetworkAccessManager> session,
                                      BackendConnection connection, QJsonObject body)
{
    std::optional<BackendRequest> request = ChatBackendRequests::keepInterrupted().toLoopbackRequest(connection);
    if (!request)
        co_return std::nullopt;
    request->jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await sendBackendRequest(token, session, *request);
    // A full disk takes it later, as a backend that did not answer does.
    if (!reply.status || reply.isDiskFull())
        co_return std::nullopt;
    if (!reply.isSuccess()) {
        qCWarning(lcCutOffReplyHandOver, "chat/keep_interrupted HTTP %ld", long(*reply.status));
        co_return true;
    }
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    co_return !(object && object->value(QStringLiteral("ok")) == QJsonValue(false));
}

} // namespace CutOffReplyHandOver
