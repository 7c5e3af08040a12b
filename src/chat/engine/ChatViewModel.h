#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/DisplayWindowItem.h"
#include "app/ResultsDeliverableContext.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatStreamReceiver.h"
#include "chat/engine/ChatViewState.h"
#include "chat/engine/ContextUsage.h"
#include "chat/engine/MultipartMessageResponse.h"
#include "chat/engine/StudyAttachmentTarget.h"
#include "platform/AppClock.h"
#include "platform/Log.h"
#include "platform/OwnedTask.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BackendEndpoint;
class ChatEventStream;
class ChatHistory;
class ChatRequests;
class ChatSend;
class ChatKnowledgeNudge;
class ChatTurn;
class ChatThreadActivity;
class ChatWelcome;

template<typename T>
class BurstThrottle;

KAVO_DECLARE_LOGGING_CATEGORY(lcChatViewModel)

// One conversation pane's engine: binds the published state (ChatViewState) to a backend and a
// conversation, and drives the running turn, the stream's connection and the thread's
// coordinator, council and background work through its topics. Created idle; its owner binds
// it later. Lives on the GUI thread.
class ChatViewModel : public ChatViewState, protected ChatStreamReceiver
{
    Q_OBJECT
public:
    explicit ChatViewModel(QObject* parent = nullptr);
    ~ChatViewModel() override;

    // The log of the chat engine, shared by every view model and its request and stream code.
    static const QLoggingCategory& logger();

    // The thread's coordinator, council and background work.
    ChatThreadActivity* threadActivity() const { return m_threadActivity.get(); }
    // The offer to study the newest user attachment in the knowledge library.
    ChatKnowledgeNudge* knowledgeNudge() const { return m_knowledgeNudge.get(); }
    // The conversation's event stream.
    ChatEventStream* eventStream() const { return m_eventStream.get(); }
    // The running turn: stream event handlers, reply text and the turn's end.
    ChatTurn* turn() const { return m_turn.get(); }
    // The binding: backend, conversation, and whether a connect or switch runs.
    BackendEndpoint* backend() const;
    const QString& currentThreadID() const { return m_currentThreadID; }
    bool isDisconnected() const { return m_isDisconnected; }
    bool isConnecting() const { return m_connectTask.isRunning(); }

    // Callbacks the owner installs; each is called synchronously on the GUI thread.
    std::function<void(const DisplayWindowItem&, const QString& threadID, const ResultsDeliverableContext&)> onDisplayWindowRequest;
    std::function<void(const QString& projectID, const QString& title, const QString& updatedAt)> onResultsProjectRenamed;
    std::function<void()> onMeshFileTransferRequest;
    std::function<void(const QVariantMap& event)> onDuplexAgentStreamEvent;

    // Handles the text of one "data: " line of the conversation's chat stream: decodes it,
    // filters it by connection, switch and conversation, and hands it to its handler.
    void handleStreamEvent(const QString& payload);

    QString lastUserMessageComposerText() const;
    bool lastUserMessageHasAttachments() const;
    std::optional<QString> lastAgentReplyText() const;
    // The newest agent reply's position as the backend numbers the conversation's messages.
    std::optional<int> lastAgentReplyMessageIndex() const;

protected:
    // Hands an event the filters passed to its handler in turn().
    void dispatchStreamEvent(ChatStreamEventKind kind, const QString& type, const QJsonObject& event) override;

    // Binding state that the connect and switch sequences own.
    void setBackend(BackendEndpoint* backend);
    void setCurrentThreadID(const QString& threadID) { m_currentThreadID = threadID; }
    void setIsDisconnected(bool disconnected) { m_isDisconnected = disconnected; }

    // Chat stream connection
public:
    // Detaches from the thread without forgetting it: every task stops, the coordinator and
    // council state is cleared; the transcript, thread, backend and connection state stay.
    using QObject::disconnect;
    void disconnect();

protected:
    // Steps of the stream's retry rule that belong to the history and turn code.
    QCoro::Task<> reloadHistoryAfterStreamGap(CancelToken token, QString threadID) override;
    void markStreamReplyInterrupted(const QString& threadID) override;
    // Ends the running turn (idle composer, no spinner).
    void endStreamTurn() override;

private:

    BackendEndpointRef m_backend;
    QString m_currentThreadID;
    bool m_isDisconnected = false;

    // The connect or switch sequence; last, so it is cancelled before the state it touches.
    OwnedTask m_connectTask;

    // ==== Reply text, turn end, turn status and background listeners ====
public:
    // Whether recording an interruption asks the backend to stop the reply. A reply the backend
    // failed itself is ending there already: a stop arriving later would end the next turn.
    enum class BackendStop { request, alreadyEnding };
    // Records the running reply of `threadID` (current thread when absent) as interrupted,
    // keeps what was received, ends the turn and asks the backend to stop once.
    void markReplyInterrupted(const std::optional<QString>& threadID, bool stopStream,
                              BackendStop backendStop = BackendStop::request);
    // The backend went away: the running reply shown, and those left running behind other
    // conversations whose threads are in `runningElsewhere`, are kept as interrupted, and the
    // stream stops. The backend's next notice of its own goes to the conversations they are in.
    void keepRepliesCutByBackendLoss(const QSet<QString>& runningElsewhere);
    // Stops the stream task; the state reads "reconnecting" until it is reattached.
    void stopEventStream();

    // The finished-reply user notification: posted on the default notification center under
    // this name with "title" and "body"; the desktop notifier shows it only while inactive.
    // Shows "Reply ready" while the application is in the background; the window layer installs
    // the desktop notifications' postIfInactive here. Without one nothing is shown.
    static std::function<void(const QString& title, const QString& body)>& replyReadyPoster();
    static void postReplyReadyNotification();
    // The process-wide speech output, installed by the voice service: whether a hands-free
    // session owns it, and the request to read a finished reply (it checks the preference).
    struct FinishedReplySpeech
    {
        std::function<bool()> isOwnedByDuplexSession;
        std::function<void(const QString& text, BackendEndpoint* backend)> speakAgentReply;
    };
    static FinishedReplySpeech& finishedReplySpeech();

    // Turn status and background work.
    QString turnStatusText() const;
    QString workingStatusLine() const;

    // ==== end of: Reply text, turn end, turn status and background listeners ====

    // ==== History, thread state, connection and side channels ====
public:
    // Binding to a backend and a conversation.
    // Attaches to `threadID`: the first conversation loads with the welcome, another one
    // switches, the same one restarts its stream and reloads without the welcome.
    void connect(BackendEndpoint* backend, const QString& threadID);
    // Moves to another conversation; the same one only reattaches after disconnect().
    void switchThread(BackendEndpoint* backend, const QString& threadID);
    // Replaces the stream after a backend (re)start; keeps thread and transcript.
    void reconnectStream(BackendEndpoint* backend, const QString& threadID);

    // Conversation history, its merging, interrupted replies and the thread state.
    ChatHistory* history() const { return m_history.get(); }
    // Loads the thread's stored messages and merges them with a live or interrupted reply.
    // Only the newest of overlapping loads applies anything; failures set `sendError`.
    QCoro::Task<> reloadHistory(CancelToken token, QString threadID, bool triggerWelcomeIfEmpty, bool keepStreamingReply);
    // Gives the newest agent reply these notes unless it already has some.
    void attachVaultInjectedNotes(const QList<VaultInjectedNote>& notes);

    // Thread state.
    QCoro::Task<> refreshThreadState(CancelToken token);
    void handleKanbanLifecycleBatch(const QSet<QString>& threadIDs);

    // Side channels the owner routes on. The turn summaries pass the event itself, which the
    // memory, knowledge and vault areas decode, and the conversation it belongs to.
    std::function<void(const QJsonObject& event, const QString& threadID)> onMemoryTurnSummary;
    std::function<void(const QJsonObject& event, const QString& threadID)> onKnowledgeTurnSummary;
    std::function<void(const QJsonObject& event, const QString& threadID)> onVaultTurnSummary;
    // A hands-free interruption: speech output must stop now.
    std::function<void()> onStopSpeaking;
    // The display window item of a "display_window" event (built by the results area).
    using DisplayWindowItemBuilder =
        std::function<std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>>(const QJsonObject& event, const QString& token)>;
    static void setDisplayWindowItemBuilder(DisplayWindowItemBuilder builder);
    // The builder in force (the quick panel reads "display_window" events with it too).
    static const DisplayWindowItemBuilder& displayWindowItemBuilderHook();
    // ==== end of: History, thread state, connection and side channels ====

    // ==== Sending, tool calls, digest and council ====
public:
    // JSON "send": true when the backend accepted the message. Failures show their own text.
    QCoro::Task<bool> sendMessage(CancelToken token, QString text, bool researchMode = false, bool editLast = false,
                                  std::optional<QJsonObject> knowledgeFocus = std::nullopt,
                                  std::optional<QJsonObject> vaultFocus = std::nullopt,
                                  std::optional<QJsonObject> resultsFocus = std::nullopt);
    // Multipart "message" with files streamed from disk: true when the backend accepted it.
    QCoro::Task<bool> sendMessageWithAttachments(CancelToken token, QString text, QList<QUrl> fileURLs,
                                                 bool researchMode = false, bool editLast = false);
    // Turn controls; each starts its own owned request and reports through the published state.
    void regenerate();
    void beginEditLastMessage();
    void cancelEditLastMessage();
    void stopGeneration();
    QCoro::Task<> stopGenerationTask(CancelToken token);
    void retryInterruptedReply();
    bool canRetryInterruptedReply(bool backendReady) const;
    // Whether the interrupted reply the strip offers now was told already, so it comes unheard.
    bool interruptedReplyTold() const;
    // A per-message action ("thumbs_up", "thumbs_down") for the bubble at the backend's index.
    void sendMessageAction(const QString& action, int messageIndex);
    bool isSendingAction() const;
    // The message's position in the backend's numbering: only bubbles the backend stores count.
    std::optional<int> backendMessageIndex(const QUuid& messageID) const;
    // The backend requests: thread actions, send and upload posts, context usage.
    ChatRequests* requests() const { return m_requests.get(); }
    // Sending: the composer-clear handshake, upload limits and the turn controls' requests.
    ChatSend* send() const { return m_send.get(); }
    // Whether a send awaits its acknowledgement before the composer clears.
    bool awaitingComposerClearAfterSend() const;
    // Gives up waiting for the acknowledgement (the composer keeps its text).
    void abandonComposerClear();
    void clearInterruptedState();
    // The strip's Dismiss: forgets the interruption here and tells the backend, so a later load
    // (another window, the next start) does not offer the stored cut-off reply again.
    void dismissInterruptedReply();

    // Knowledge digest of a chat attachment: whether it started, and the text for the user.
    struct AttachmentDigestOutcome
    {
        bool ok = false;
        QString message;
        std::optional<QString> slug;
        bool suggestsUpdate = false;
        bool operator==(const AttachmentDigestOutcome&) const = default;
    };
    QCoro::Task<AttachmentDigestOutcome> digestAttachment(CancelToken token, QString attachmentID, QString label,
                                                          QString threadID, QString ingestProfile, bool update,
                                                          std::optional<QString> folderSlug);

    // ==== end of: Sending, tool calls, digest and council ====

    // Chat requests, context usage and welcome
public:
    // Shows a failure text as the send error and bumps its revision; an expired edit
    // session also leaves edit mode.
    void showSendError(const QString& text);

    // The agent's welcome turn on an empty conversation.
    ChatWelcome* welcome() const { return m_welcome.get(); }
    // Sends the deferred welcome once start-up is over and the conversation is still empty.
    void runDeferredWelcomeIfIdle();

private:
    // Topics last: their tasks stop before the state they read goes away.
    std::unique_ptr<ChatWelcome> m_welcome;
    std::unique_ptr<ChatThreadActivity> m_threadActivity;
    std::unique_ptr<ChatKnowledgeNudge> m_knowledgeNudge;
    std::unique_ptr<ChatEventStream> m_eventStream;
    std::unique_ptr<ChatHistory> m_history;
    std::unique_ptr<ChatSend> m_send;
    std::unique_ptr<ChatRequests> m_requests;
    std::unique_ptr<ChatTurn> m_turn;
};
