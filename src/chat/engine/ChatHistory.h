#pragma once

#include "chat/engine/ChatMessage.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>

class ChatViewModel;

// The stored conversation of one chat view model: loading and merging its history with a live
// or interrupted reply, the interrupted replies kept per thread, and the thread's state.
class ChatHistory
{
public:
    explicit ChatHistory(ChatViewModel& chat);
    ~ChatHistory();
    ChatHistory(const ChatHistory&) = delete;
    ChatHistory& operator=(const ChatHistory&) = delete;

    // Loads the thread's stored messages and merges them with a live or interrupted reply.
    // Only the newest of overlapping loads applies anything; failures set `sendError`.
    QCoro::Task<> reloadHistory(CancelToken token, QString threadID, bool triggerWelcomeIfEmpty, bool keepStreamingReply);
    quint64 historyLoadGeneration() const { return m_historyLoadGeneration; }
    // One history row as a message; `counter` counts the rows that gave one.
    static std::optional<ChatMessage> loadHistory(const QJsonObject& row, int& counter);
    static std::optional<QString> historyRowKind(const QJsonObject& row);
    // The empty reply row of a turn cut off after its tools (`loaded` so far ends in one), as a
    // bubble that shows the cut mark alone.
    static std::optional<ChatMessage> cutOffMarkAfterTools(const QJsonObject& row, const QList<ChatMessage>& loaded,
                                                           int& counter);
    // Whether the newest reply of the stored rows was cut off before it finished.
    static bool endsInInterruptedReply(const QJsonArray& rows);
    static bool endsInQuestion(const QJsonArray& rows);
    static bool endsInFinishedReply(const QJsonArray& rows);
    // The agent and tool bubbles after the newest user message.
    static QList<ChatMessage> currentReplyTail(const QList<ChatMessage>& messages);
    static QList<ChatMessage> mergeReplyTail(const QList<ChatMessage>& loaded, const QList<ChatMessage>& tail,
                                             bool markUnfinishedToolsFailed);
    static QList<ChatMessage> mergeStreamingReply(const QList<ChatMessage>& loaded, const QList<ChatMessage>& current);
    static QList<ChatMessage> preservingMessageIDs(const QList<ChatMessage>& newList, const QList<ChatMessage>& previous);
    static QList<ChatMessage> reindexMessages(QList<ChatMessage> messages);
    // `message` with the id of the previous list's message at `index` when both describe the
    // same bubble (same sender and type; tools also the same non-empty call id), so a reload
    // keeps row ids, scroll position and animations stable.
    static ChatMessage keepingBubbleIdentity(qsizetype index, const ChatMessage& message, const QList<ChatMessage>& previous);

    // Interrupted replies, per thread: the retry offer (the user message it follows), the
    // threads whose cut-off tail a reload keeps, and that tail.
    const QHash<QString, QUuid>& interruptedOffersByThread() const { return m_interruptedOffersByThread; }
    const QSet<QString>& preserveInterruptedTailByThread() const { return m_preserveInterruptedTailByThread; }
    const QHash<QString, QList<ChatMessage>>& interruptedTailByThread() const { return m_interruptedTailByThread; }
    // Records the running reply of `thread` as cut off: `tail` is kept and the retry offered
    // below the user message `offer`. With the text of that message (`question`), the tail is
    // also handed to the backend once it answers, so that a reply the backend died under is stored.
    // `toldAlready`: the turn's end said what cut it (the backend's failure), so the strip that
    // offers the retry comes without telling it again.
    void recordInterruption(const QString& thread, const QUuid& offer, const QList<ChatMessage>& tail,
                            const std::optional<QString>& question = std::nullopt, bool toldAlready = false);
    // Whether the interruption standing for `thread` was told already (with its turn's end, or in
    // an earlier session for one offered from the store): its strip is shown without being heard.
    bool isInterruptionTold(const QString& thread) const { return m_toldInterruptionThreads.contains(thread); }
    // A reply as the transcript shows it: the user message it answers (its id and text) and the
    // bubbles after it, finished.
    struct ShownReply
    {
        QUuid offer = QUuid::createUuid();
        std::optional<QString> question;
        QList<ChatMessage> tail;
    };
    static ShownReply shownReply(const QList<ChatMessage>& messages);
    // A reply left running while another conversation is shown: only this transcript saw it.
    void rememberReplyLeftRunning(const QString& thread, const ShownReply& reply);
    // Back on `thread` after its load: while its reply still runs, what it showed before leaving
    // shows again after the loaded history. Either way it is no longer left behind.
    void showReplyReturnedTo(const QString& thread);
    // The backend went away: the replies left running in `stillRunning` are recorded as cut off
    // (handed over once it answers), the others ended before it. Returns the threads recorded.
    QStringList keepRepliesLeftRunning(const QSet<QString>& stillRunning);
    // The threads a lost backend cut a reply of: its next notice of its own is theirs.
    void noteCutByBackendLoss(const QStringList& threads);
    // Whether the thread shown takes the backend's notice; every thread its loss cut keeps it
    // after the cut reply, shown whenever the conversation is loaded.
    bool placeBackendNotice(const ChatMessage& notice);
    // Forgets the interruption of `thread`; it is settled for this session.
    void settleInterruption(const QString& thread);
    // Settles it as dismissed: a tail the backend has not taken yet is still handed over, marked so.
    void dismissInterruption(const QString& thread);
    // Shows the interrupted-reply strip when the thread shown has a retry offer.
    void updateInterruptedStripVisibility();
    // Offers the retry for a stored cut-off reply, as for one interrupted while shown.
    void offerStoredInterruption(const QString& threadID, const QJsonArray& rows);
    void settleAnsweredInterruption(const QString& threadID, const QJsonArray& rows);

    // The connect and switch sequences.
    QCoro::Task<> loadThread(CancelToken token, QString threadID, bool triggerWelcome);
    QCoro::Task<> finishThreadSwitch(CancelToken token, QString threadID, bool wasEditing);
    // Stops the reloads and refreshes the stream and the thread state asked for.
    void cancelReloads();
    // "messages_reload": on the next turn of the event loop reloads the history (keeping a
    // running reply), then the thread state; a newer one replaces it.
    void startMessagesReload();
    QCoro::Task<> reloadForMessagesReload(CancelToken token);
    // "thread_state_reload": refreshes the thread state; a newer one replaces it.
    void startThreadStateReload();
    // The refresh after the stream was reattached; a newer one replaces it.
    void startReattachRefresh();

    // Thread state.
    QCoro::Task<> refreshThreadState(CancelToken token);
    void applyThreadState(const QJsonObject& reply);
    QCoro::Task<> restoreRunningState(CancelToken token, QString threadID);
    // When the backend no longer runs a turn for the thread, shows what it stored and ends the
    // turn on screen: a reply that ended while no stream was open sent its end to no one.
    QCoro::Task<> catchUpWithEndedTurn(CancelToken token, QString threadID);
    // The thread's state object, when the reply succeeded, is the newest one asked for and the
    // thread is still the one shown; an error body is never state.
    QCoro::Task<std::optional<QJsonObject>> fetchThreadState(CancelToken token, QString threadID);
    // Refreshes the thread state after `delay`; a newer call replaces a pending one.
    void scheduleThreadStateRefresh(std::chrono::nanoseconds delay);
    bool isThreadStateRefreshPending() const { return m_coordinatorRefreshTask.isRunning(); }
    // The clock that delay waits on; tests step their own.
    void setThreadStateRefreshClock(AppClock& clock) { m_threadStateRefreshClock = &clock; }
    // Hands the unstored replies to the backend, one after another, unless a run is under way.
    void startHandingOverUnstoredReplies();

private:
    // A cut-off reply as the chat showed it, until the backend has stored it.
    struct UnstoredReply
    {
        QString question;
        QList<ChatMessage> tail;
        bool dismissed = false;
        quint64 serial = 0;
    };
    // The body of "chat/keep_interrupted" for one of them.
    static QJsonObject unstoredReplyBody(const QString& thread, const UnstoredReply& reply);
    QCoro::Task<> handOverUnstoredReplies(CancelToken token);
    // What a quit now would lose of them, as the user knows it.
    QStringList unstoredReplyNames() const;

    ChatViewModel& m_chat;
    quint64 m_historyLoadGeneration = 0;
    quint64 m_threadStateGeneration = 0;
    QHash<QString, QUuid> m_interruptedOffersByThread;
    QSet<QString> m_preserveInterruptedTailByThread;
    QHash<QString, QList<ChatMessage>> m_interruptedTailByThread;
    // Threads whose interruption was retried, answered or dismissed in this session: their
    // stored cut-off reply does not raise the offer again.
    QSet<QString> m_settledInterruptionThreads;
    QSet<QString> m_toldInterruptionThreads;
    QHash<QString, UnstoredReply> m_unstoredReplies;
    QHash<QString, ShownReply> m_repliesLeftRunning;
    QSet<QString> m_threadsCutByBackendLoss;
    quint64 m_unstoredReplySerial = 0;
    AppClock* m_threadStateRefreshClock = &AppClock::system();
    // Tasks last, so they are cancelled before the state they touch goes away.
    OwnedTask m_coordinatorRefreshTask;
    OwnedTask m_messagesReloadTask;
    OwnedTask m_threadStateReloadTask;
    OwnedTask m_reattachRefreshTask;
    OwnedTask m_handOverTask;
    // Holds the replies above out for a quit while it lives: dropped first, before what it reads.
    QObject m_quitWatch;
};
