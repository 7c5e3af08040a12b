#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class ChatViewModel;

template<typename T>
class BurstThrottle;

// The running turn of one chat view model as its stream tells it: each stream event's
// handler, the streamed reply text revealed on a timed step, and the turn's end.
class ChatTurn
{
public:
    explicit ChatTurn(ChatViewModel& chat);
    ~ChatTurn();
    ChatTurn(const ChatTurn&) = delete;
    ChatTurn& operator=(const ChatTurn&) = delete;

    // One handler per dispatch row, called after the filters have passed the event.
    void handleDuplexUserPartialEvent(const QJsonObject& event);
    void handleDuplexUserFinalEvent(const QJsonObject& event);
    void handleDuplexAgentStateEvent(const QJsonObject& event);
    void handleDuplexInterruptedEvent(const QJsonObject& event);
    void handleThinkingShowEvent(const QJsonObject& event);
    void handleThinkingHideEvent(const QJsonObject& event);
    void handleSideQuestionEvent(const QString& type, const QJsonObject& event);
    void handleMessageAddEvent(const QJsonObject& event);
    void handleChunkEvent(const QJsonObject& event);
    void handleMessageUpdateEvent(const QJsonObject& event);
    void handleToolStartEvent(const QJsonObject& event);
    void handleToolProgressEvent(const QJsonObject& event);
    void handleToolResultEvent(const QJsonObject& event);
    void handleContextUsageEvent(const QJsonObject& event);
    void handleMemoryTurnSummaryEvent(const QJsonObject& event);
    void handleKnowledgeTurnSummaryEvent(const QJsonObject& event);
    void handleVaultTurnSummaryEvent(const QJsonObject& event);
    void handleImageAddEvent(const QJsonObject& event);
    void handleUiOpenMeshSendEvent(const QJsonObject& event);
    void handleDisplayWindowEvent(const QJsonObject& event);
    void handleResultsProjectRenamedEvent(const QJsonObject& event);
    void handleStatusEvent(const QJsonObject& event);
    void handleSendButtonEvent(const QJsonObject& event);
    void handleInputClearEvent(const QJsonObject& event);
    void handleSendErrorEvent(const QJsonObject& event);
    void handleMessagesReloadEvent(const QJsonObject& event);
    void handleThreadStateReloadEvent(const QJsonObject& event);
    void handleKanbanEvent(const QJsonObject& event);
    void handleSystemEvent(const QJsonObject& event);
    void handleWebUnlockStatusEvent(const QJsonObject& event);

    // The members of a tool event, with their defaults for absent or mistyped ones.
    struct ToolEventFields
    {
        QString toolCallID;
        QString toolName;
        QString displayVerb;
        std::optional<QString> displayDetail;
        std::optional<QString> displayIcon;
        std::optional<QString> argsSummary;
        QString summary;
        double progressPct = 0;
        bool success = true;
        // The user declined the call when asked (an unsuccessful result only).
        bool declined = false;
    };
    static ToolEventFields toolEventFields(const QJsonObject& event);

    // A message's Markdown in its bubble's colours for the appearance of this moment: white with
    // warm links on the user's bubbles, near-black or near-white ink on the others.
    static QTextDocumentFragment renderMessageContent(const QString& text, bool isUser);
    // The pre-rendered content of a finished reply: none past this length (the bubble keeps the
    // rendering it made while the reply streamed).
    static constexpr qsizetype kMaxFinishedRenderLength = 32 * 1024;
    static std::optional<QTextDocumentFragment> finishedReplyContent(const QString& text);
    // The most text one reply holds (32 MB as UTF-16): what a backend sends past it is dropped,
    // and the reply ends in replyCapNote().
    static constexpr qsizetype kMaxReplyLength = 16 * 1024 * 1024;
    static QString replyCapNote();
    // `text` cut to what a reply holds, with the note when something was dropped.
    static QString cappedReplyText(const QString& text);
    // How much of `text` fits in `room` without splitting a character; logs the drop.
    static qsizetype replyKeptLength(QStringView text, qsizetype room);

    // Streamed text: chunks collect in the buffer and reach the reply bubble on a ~30 Hz step.
    static constexpr std::chrono::nanoseconds kChunkFlushInterval{33'333'333};
    // Tests shorten or lengthen the step; the default is the interval above.
    void setChunkFlushInterval(std::chrono::milliseconds interval) { m_chunkFlushInterval = interval; }
    bool isChunkFlushPending() const { return m_chunkFlushTimer.isActive(); }
    bool ignoreChunksUntilNextMessage() const { return m_ignoreChunksUntilNextMessage; }
    const QString& chunkBuffer() const { return m_chunkBuffer; }
    // Makes sure the timed steps run.
    void scheduleChunkFlush();
    // Moves the whole buffer into the reply bubble at once.
    void flushChunkBuffer(bool appendAfterTools);
    // One timed step: reveals a word-sized piece of the buffer (or all of it without reveal).
    void revealChunkStep();
    // Drops the text still waiting and stops the steps; with `ignoreUntilNextMessage` the
    // chunks of the reply running now are dropped too.
    void clearChunks(bool ignoreUntilNextMessage);
    // The final text of a reply has no bubble of its turn to go into.
    bool joinedReplyHasNoBubble(const std::optional<qsizetype>& target) const;
    // Whether the streaming bubble at `target` repeats the finished reply just above it, which a
    // reload read from the store while this reply's events were still on their way.
    bool repeatsStoredReply(qsizetype target, const QString& text) const;
    // The bubble that receives reply text: the newest agent bubble; with `appendAfterTools` a
    // fresh streaming bubble below any tool bubble that follows it. Nothing without one.
    std::optional<qsizetype> streamingAgentMessageIndex(bool appendAfterTools);
    // Whether streamed text is revealed in steps (motion settings and the reveal switch).
    static bool streamingRevealEnabled();
    // Characters shown per step for `pending` characters: a fifth, rounded up, 4 to 160; a
    // backlog of `bufferLength` UTF-16 units beyond that is shown within about a second (up to
    // 2 MB; a larger one at 64 K units a step).
    static qsizetype revealStepLength(qsizetype pending, qsizetype bufferLength = 0);
    // Removes and returns about `length` characters from the front of `buffer`, cut after white
    // space; a catch-up length (over a second of normal steps) counts UTF-16 units instead, so
    // a step never reads more of the buffer than it takes.
    static QString takeRevealPrefix(QString& buffer, qsizetype length);
    // The reveal step for the buffer now: the paced length, at least the catch-up floor.
    qsizetype nextRevealLength();
    // Appends a side-question bubble for "btw_echo", "btw_pending" or "btw_result".
    void appendSideQuestionMessage(const QString& type, const QJsonObject& payload);
    // The time label of messages made here: "h:mm a" in the en_US_POSIX locale.
    static QString messageTimeText(const QDateTime& time);

    // Transcript queries.
    // The newest tool bubble with this call id; with an empty id the newest still open one.
    std::optional<qsizetype> indexOfToolMessage(const QString& toolCallID) const;
    // Removes every thinking bubble; the others keep their order.
    void removeThinkingBubbles();
    std::optional<qsizetype> lastToolBubbleIndex(const QString& toolCallID) const;
    std::optional<qsizetype> lastAgentBubbleIndex() const;
    // The newest "read_webpage" tool bubble that is still streaming.
    std::optional<qsizetype> lastStreamingWebpageBubbleIndex() const;
    // The conversation a "display_window" payload belongs to (its own, else the current one),
    // when it is a valid resource id.
    std::optional<QString> displayRequestThreadID(const QJsonObject& payload) const;

    // Kanban events from the stream are delivered in batches: 50 ms, at most 256 per batch.
    using KanbanEvent = QVariantMap;
    static constexpr std::chrono::milliseconds kKanbanEventWindow{50};
    static constexpr int kKanbanEventsPerWindow = 256;
    BurstThrottle<KanbanEvent>& kanbanEventThrottle() { return *m_kanbanEventThrottle; }
    bool hasKanbanEventBatchSubscription() const { return m_kanbanEventBatchSubscribed; }
    void applyKanbanEvent(const KanbanEvent& payload);
    // How many kanban batches were applied (each one animated change of the work items).
    quint64 kanbanBatchesApplied() const { return m_kanbanBatchesApplied; }

    // A line of the stream that could not be read while a reply runs: the reply may lack it.
    void noteUnreadStreamLine();
    // Marks the running reply's last bubble: cut off (when `cutOff`), and with the lines it
    // lacks. Without a bubble to mark, a note says that lines were lost.
    void markReplyEnd(bool cutOff);

    // Turn end.
    void endTurn(bool interrupted);
    // Ends the turn only when one is showing (stop button, thinking or spinner).
    void endTurnIfBusy();
    // Removes agent bubbles without text and renumbers the transcript.
    void removeEmptyAgentMessages();
    void finishAgentStreaming();
    void finishToolBubbles(bool markUnfinishedFailed);
    // Speaks a finished reply unless a hands-free session owns the speech output.
    QCoro::Task<> speakFinishedReply(CancelToken token, QString text, BackendEndpointRef backend);
    // Stops the follow-up work of finished turns (thread-state refresh, speech).
    void cancelTurnTasks();

private:
    void notifyFinishedReply(const QString& text);
    // Receives the kanban throttle's batches.
    void applyKanbanEventBatch(const QList<KanbanEvent>& batch);

    ChatViewModel& m_chat;
    QString m_chunkBuffer;
    bool m_ignoreChunksUntilNextMessage = false;
    // The least a step reveals while a large backlog drains: a thirtieth of the backlog it
    // first met, so any backlog is shown within about a second of steps (0: none).
    qsizetype m_catchUpStep = 0;
    std::chrono::milliseconds m_chunkFlushInterval{std::chrono::duration_cast<std::chrono::milliseconds>(kChunkFlushInterval)};
    // The ~30 Hz step of streamed text: one repeating timer, running while text waits.
    QTimer m_chunkFlushTimer;
    std::unique_ptr<BurstThrottle<KanbanEvent>> m_kanbanEventThrottle;
    bool m_kanbanEventBatchSubscribed = false;
    quint64 m_kanbanBatchesApplied = 0;
    int m_unreadStreamLines = 0;
    QString m_unreadStreamLinesThread;
    // Last, so they are cancelled before the state they write goes away.
    OwnedTask m_threadStateAfterTurnTask;
    OwnedTask m_speakFinishedReplyTask;
};
