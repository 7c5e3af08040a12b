#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QString>

class QJsonValue;

#include <optional>

// The chat stream's event types in dispatch order; the first match handles an event.
enum class ChatStreamEventKind {
    duplexUserPartial,
    duplexUserFinal,
    duplexAgentState,
    duplexInterrupted,
    thinkingShow,
    thinkingHide,
    sideQuestion, // "btw_echo", "btw_pending", "btw_result"
    messageAdd,
    chunk,
    messageUpdate,
    toolStart,
    toolProgress,
    toolResult,
    contextUsage,
    memoryTurnSummary,
    knowledgeTurnSummary,
    vaultTurnSummary,
    imageAdd,
    uiOpenMeshSend,
    displayWindow,
    resultsProjectRenamed,
    status,
    sendButton,
    inputClear,
    sendError,
    messagesReload,
    threadStateReload,
    kanbanEvent,
    systemEvent,
    webUnlockStatus,
};

// The handler row of an event type (exact comparison); nothing for an unrecognised type.
// "conversations_changed" is handled before dispatch and has no row.
std::optional<ChatStreamEventKind> chatStreamEventKind(const QString& type);

// Events that name their conversation themselves and pass the conversation and transition
// filters: the three turn summaries, "web_unlock_status" and the cross-thread types.
bool isThreadIndependentEventType(const QString& type);

// The kind of a JSON value ("string", "object", ...; "none" when absent): what log lines may
// say about an event's fields without showing their contents.
const char* jsonTypeName(const QJsonValue& value);

// One "data: " payload of the chat stream, decoded: the event object when the payload was a JSON
// object, with its size for the log line of a malformed one.
struct DecodedStreamEvent
{
    QJsonObject event;
    bool valid = false; // a JSON object without a parse error
    qsizetype utf8Size = 0;
};
DecodedStreamEvent decodeStreamEvent(const QString& payload);

// Payloads longer than this are decoded on a worker thread: a multi-megabyte event would
// otherwise hold the GUI thread for a noticeable time.
inline constexpr qsizetype kInlineStreamEventLength = 64 * 1024;
// Decodes `payload` on the shared thread pool.
QFuture<DecodedStreamEvent> decodeStreamEventInBackground(const QString& payload);
