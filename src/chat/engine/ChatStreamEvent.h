#pragma once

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
