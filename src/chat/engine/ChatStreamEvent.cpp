#include "chat/engine/ChatStreamEvent.h"

#include "chat/engine/ChatEventPayload.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QtConcurrent/QtConcurrentRun>

std::optional<ChatStreamEventKind> chatStreamEventKind(const QString& type)
{
    using K = ChatStreamEventKind;
    static const QHash<QString, K> kinds{
        {QStringLiteral("duplex_user_partial"), K::duplexUserPartial},
        {QStringLiteral("duplex_user_final"), K::duplexUserFinal},
        {QStringLiteral("duplex_agent_state"), K::duplexAgentState},
        {QStringLiteral("duplex_interrupted"), K::duplexInterrupted},
        {QStringLiteral("thinking_show"), K::thinkingShow},
        {QStringLiteral("thinking_hide"), K::thinkingHide},
        {QStringLiteral("btw_echo"), K::sideQuestion},
        {QStringLiteral("btw_pending"), K::sideQuestion},
        {QStringLiteral("btw_result"), K::sideQuestion},
        {QStringLiteral("message_add"), K::messageAdd},
        {QStringLiteral("chunk"), K::chunk},
        {QStringLiteral("message_update"), K::messageUpdate},
        {QStringLiteral("tool_start"), K::toolStart},
        {QStringLiteral("tool_progress"), K::toolProgress},
        {QStringLiteral("tool_result"), K::toolResult},
        {QStringLiteral("context_usage"), K::contextUsage},
        {QStringLiteral("memory_turn_summary"), K::memoryTurnSummary},
        {QStringLiteral("knowledge_turn_summary"), K::knowledgeTurnSummary},
        {QStringLiteral("vault_turn_summary"), K::vaultTurnSummary},
        {QStringLiteral("image_add"), K::imageAdd},
        {QStringLiteral("ui_open_mesh_send"), K::uiOpenMeshSend},
        {QStringLiteral("display_window"), K::displayWindow},
        {QStringLiteral("results_project_renamed"), K::resultsProjectRenamed},
        {QStringLiteral("status"), K::status},
        {QStringLiteral("send_button"), K::sendButton},
        {QStringLiteral("input_clear"), K::inputClear},
        {QStringLiteral("send_error"), K::sendError},
        {QStringLiteral("messages_reload"), K::messagesReload},
        {QStringLiteral("thread_state_reload"), K::threadStateReload},
        {QStringLiteral("kanban_event"), K::kanbanEvent},
        {QStringLiteral("system_event"), K::systemEvent},
        {QStringLiteral("web_unlock_status"), K::webUnlockStatus},
    };
    const auto found = kinds.constFind(type);
    if (found == kinds.constEnd())
        return std::nullopt;
    return *found;
}

bool isThreadIndependentEventType(const QString& type)
{
    return type == QLatin1String("memory_turn_summary") || type == QLatin1String("knowledge_turn_summary")
        || type == QLatin1String("vault_turn_summary") || type == QLatin1String("web_unlock_status")
        || crossThreadEventTypes().contains(type);
}

const char* jsonTypeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "bool";
    case QJsonValue::Double: return "number";
    case QJsonValue::String: return "string";
    case QJsonValue::Array: return "array";
    case QJsonValue::Object: return "object";
    case QJsonValue::Undefined: break;
    }
    return "none";
}

DecodedStreamEvent decodeStreamEvent(const QString& payload)
{
    const QByteArray data = payload.toUtf8();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    DecodedStreamEvent decoded;
    decoded.utf8Size = data.size();
    decoded.valid = parseError.error == QJsonParseError::NoError && document.isObject();
    if (decoded.valid)
        decoded.event = document.object();
    return decoded;
}

QFuture<DecodedStreamEvent> decodeStreamEventInBackground(const QString& payload)
{
    return QtConcurrent::run([payload] { return decodeStreamEvent(payload); });
}
