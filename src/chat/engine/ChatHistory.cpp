#include "chat/engine/ChatHistory.h"

#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "app/PendingWrites.h"
#include "app/BurstThrottle.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatWelcome.h"
#include "chat/engine/CutOffReplyHandOver.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/ResultsRouting.h"
#include "chat/engine/ToolStatusText.h"
#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"
#include "text/TranscriptText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace {

const QString kCouldNotLoad = QStringLiteral("Could not load conversation.");
const QString kCouldNotLoadRetry = QStringLiteral("Could not load conversation - Click to retry");
const QString kWorking = QStringLiteral("Working\u2026");

// "search_web" → "Search web…"; a blank name → "Working…".
QString verbForToolName(const QString& toolName)
{
    QString words = toolName;
    words.replace(u'_', u' ');
    words = words.trimmed();
    if (words.isEmpty())
        return kWorking;
    QString verb = GraphemeText::capitalizedFirst(words);
    if (!verb.endsWith(u'\u2026'))
        verb.append(u'\u2026');
    return verb;
}

std::optional<qsizetype> newestUserIndex(const QList<ChatMessage>& messages)
{
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).isUser())
            return i;
    }
    return std::nullopt;
}

std::optional<BackendRequest> readRequest(const ChatBackendRequest& chatRequest, BackendEndpoint* backend)
{
    const std::optional<QUrl> base = baseURLOf(backend);
    if (!backend || !base)
        return std::nullopt;
    BackendConnection connection;
    connection.backend = backend;
    connection.baseURL = loopbackNormalizedURL(*base);
    std::optional<BackendRequest> request = chatRequest.toLoopbackRequest(connection);
    if (!request)
        return std::nullopt;
    request->timeout = ChatBackendRequests::kDefaultTimeout;
    return request;
}

} // namespace

// ---- Connection ----

ChatHistory::ChatHistory(ChatViewModel& chat)
    : m_chat(chat)
{
    // A reply the backend had no room for (or had gone under) is held only here: a quit tries to
    // hand it over, and says what it would lose while it cannot.
    PendingWrites::shared().add(&m_quitWatch, {[this] { startHandingOverUnstoredReplies(); },
                                               [this] { return m_handOverTask.isRunning(); },
                                               [this] { return !m_unstoredReplies.isEmpty(); },
                                               [this] { return unstoredReplyNames(); }});
}

QStringList ChatHistory::unstoredReplyNames() const
{
    const qsizetype count = m_unstoredReplies.size();
    if (count == 0)
        return {};
    return {count == 1 ? QObject::tr("a reply that was cut off") : QObject::tr("%1 replies that were cut off").arg(count)};
}

ChatHistory::~ChatHistory() = default;

void ChatHistory::recordInterruption(const QString& thread, const QUuid& offer, const QList<ChatMessage>& tail,
                                     const std::optional<QString>& question, bool toldAlready)
{
    if (toldAlready)
        m_toldInterruptionThreads.insert(thread);
    else
        m_toldInterruptionThreads.remove(thread);
    m_preserveInterruptedTailByThread.insert(thread);
    m_settledInterruptionThreads.remove(thread);
    m_interruptedOffersByThread.insert(thread, offer);
    m_interruptedTailByThread.insert(thread, tail);
    // The backend may have died under the reply: only this transcript still holds its end.
    if (question)
        m_unstoredReplies.insert(thread, UnstoredReply{*question, tail, false, ++m_unstoredReplySerial});
    else
        m_unstoredReplies.remove(thread);
    // What is held only here changed: whoever shows it looks again.
    PendingWrites::shared().writerDone();
}

ChatHistory::ShownReply ChatHistory::shownReply(const QList<ChatMessage>& messages)
{
    ShownReply shown;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->isUser()) {
            shown.offer = it->id();
            shown.question = it->text;
            break;
        }
    }
    const QList<ChatMessage> replyTail = currentReplyTail(messages);
    for (const ChatMessage& message : replyTail) {
        if (message.bubbleType == BubbleType::agent && message.text.trimmed().isEmpty())
            continue; // an empty bubble stands for no text yet
        ChatMessage kept = message;
        kept.isStreaming = false;
        if (kept.bubbleType == BubbleType::tool && !kept.toolSuccess)
            kept.toolSuccess = false;
        shown.tail.append(kept);
    }
    return shown;
}

void ChatHistory::rememberReplyLeftRunning(const QString& thread, const ShownReply& reply)
{
    m_repliesLeftRunning.insert(thread, reply);
}

void ChatHistory::showReplyReturnedTo(const QString& thread)
{
    const auto left = m_repliesLeftRunning.constFind(thread);
    if (left == m_repliesLeftRunning.constEnd())
        return;
    const ShownReply reply = *left;
    m_repliesLeftRunning.erase(left);
    // The stream brings only what comes next, and drops it until the reply's next message: the
    // text shown before leaving is all of the reply there is until the whole of it is stored.
    const QList<ChatMessage> messages = m_chat.messages();
    if (m_chat.sendButtonState() != QLatin1String("stop") || reply.tail.isEmpty() || !currentReplyTail(messages).isEmpty())
        return;
    const std::optional<qsizetype> asked = newestUserIndex(messages);
    if (!asked || messages.at(*asked).text != reply.question)
        return;
    m_chat.setMessages(reindexMessages(messages + reply.tail));
    m_chat.refreshMaterializedBubbleIDs();
}

QStringList ChatHistory::keepRepliesLeftRunning(const QSet<QString>& stillRunning)
{
    QStringList kept;
    for (auto it = m_repliesLeftRunning.cbegin(); it != m_repliesLeftRunning.cend(); ++it) {
        if (!stillRunning.contains(it.key()) || m_interruptedOffersByThread.contains(it.key()))
            continue;
        recordInterruption(it.key(), it->offer, it->tail, it->question);
        kept.append(it.key());
    }
    m_repliesLeftRunning.clear();
    return kept;
}

void ChatHistory::noteCutByBackendLoss(const QStringList& threads)
{
    m_threadsCutByBackendLoss.unite(QSet<QString>(threads.cbegin(), threads.cend()));
}

bool ChatHistory::placeBackendNotice(const ChatMessage& notice)
{
    if (m_threadsCutByBackendLoss.isEmpty())
        return true;
    // It stays with the cut reply's kept tail, so every load of its conversation shows it there.
    const QSet<QString> cut = std::exchange(m_threadsCutByBackendLoss, {});
    for (const QString& thread : cut) {
        const auto tail = m_interruptedTailByThread.find(thread);
        if (tail != m_interruptedTailByThread.end())
            tail->append(notice);
    }
    return cut.contains(m_chat.currentThreadID());
}

void ChatHistory::settleInterruption(const QString& thread)
{
    m_interruptedOffersByThread.remove(thread);
    m_toldInterruptionThreads.remove(thread);
    m_settledInterruptionThreads.insert(thread);
    m_preserveInterruptedTailByThread.remove(thread);
    m_interruptedTailByThread.remove(thread);
    if (m_unstoredReplies.remove(thread))
        PendingWrites::shared().writerDone();
}

void ChatHistory::dismissInterruption(const QString& thread)
{
    // Dismissing hides the notice, not the text: a reply the backend has not stored yet still goes to it.
    const std::optional<UnstoredReply> unstored = m_unstoredReplies.contains(thread)
        ? std::optional<UnstoredReply>(m_unstoredReplies.value(thread))
        : std::nullopt;
    settleInterruption(thread);
    if (unstored) {
        UnstoredReply kept = *unstored;
        kept.dismissed = true;
        kept.serial = ++m_unstoredReplySerial;
        m_unstoredReplies.insert(thread, kept);
    }
}

QJsonObject ChatHistory::unstoredReplyBody(const QString& thread, const UnstoredReply& reply)
{
    return CutOffReplyHandOver::body(thread, reply.question, CutOffReplyHandOver::parts(reply.tail), reply.dismissed);
}

void ChatHistory::startHandingOverUnstoredReplies()
{
    if (m_unstoredReplies.isEmpty() || m_handOverTask.isRunning())
        return;
    m_handOverTask.start([this](CancelToken token) { return handOverUnstoredReplies(token); });
}

QCoro::Task<> ChatHistory::handOverUnstoredReplies(CancelToken token)
{
    const QStringList threads = m_unstoredReplies.keys();
    for (const QString& thread : threads) {
        const auto found = m_unstoredReplies.constFind(thread);
        if (found == m_unstoredReplies.constEnd())
            continue;
        const quint64 serial = found->serial;
        QCoro::Task<std::optional<bool>> post = m_chat.requests()->postUnstoredReply(token, unstoredReplyBody(thread, *found));
        const std::optional<bool> settled = co_await token.task(std::move(post));
        if (!settled)
            co_return; // no answer: the next load of a conversation tries again
        // A reply cut off again meanwhile is a new one, handed over on its own.
        const auto now = m_unstoredReplies.constFind(thread);
        if (*settled && now != m_unstoredReplies.constEnd() && now->serial == serial) {
            m_unstoredReplies.erase(now);
            PendingWrites::shared().writerDone();
        }
    }
}

void ChatHistory::cancelReloads()
{
    m_coordinatorRefreshTask.cancel();
    m_messagesReloadTask.cancel();
    m_threadStateReloadTask.cancel();
    m_reattachRefreshTask.cancel();
}

void ChatHistory::startMessagesReload()
{
    // The task reads the thread and the turn state when it runs, not when the event came.
    m_messagesReloadTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(std::chrono::milliseconds(0));
        QCoro::Task<> reload = reloadForMessagesReload(token);
        co_await token.task(std::move(reload));
    });
}

void ChatHistory::startReattachRefresh()
{
    m_reattachRefreshTask.start([this](CancelToken token) { return refreshThreadState(token); });
}

void ChatHistory::startThreadStateReload()
{
    m_threadStateReloadTask.start([this](CancelToken token) { return refreshThreadState(token); });
}

QCoro::Task<> ChatViewModel::reloadHistory(CancelToken token, QString threadID, bool triggerWelcomeIfEmpty, bool keepStreamingReply)
{
    return m_history->reloadHistory(std::move(token), std::move(threadID), triggerWelcomeIfEmpty, keepStreamingReply);
}

QCoro::Task<> ChatViewModel::refreshThreadState(CancelToken token)
{
    return m_history->refreshThreadState(std::move(token));
}

void ChatViewModel::connect(BackendEndpoint* backend, const QString& threadID)
{
    m_isDisconnected = false;
    m_backend = backend;
    setShowToolBubblesInChat(UserDefaults::standard().boolValue(QStringLiteral("kavo_show_tool_bubbles_in_chat"), true));

    if (threadID != m_currentThreadID && !m_currentThreadID.isEmpty()) {
        switchThread(backend, threadID);
        return;
    }
    if (threadID != m_currentThreadID) {
        m_currentThreadID = threadID;
        m_eventStream->cancelReading();
        m_connectTask.cancel();
        setConnectionState(ConnectionState::reconnecting(0));
        m_connectTask.start([this, threadID](CancelToken token) { return m_history->loadThread(token, threadID, true); });
        return;
    }
    // The same thread again: restart its stream and reload without the welcome.
    m_connectTask.cancel();
    m_eventStream->cancelReading();
    m_turn->clearChunks(true);
    setConnectionState(ConnectionState::reconnecting(0));
    setSendError(std::nullopt);
    m_connectTask.start([this, threadID](CancelToken token) { return m_history->loadThread(token, threadID, false); });
}

void ChatViewModel::switchThread(BackendEndpoint* backend, const QString& threadID)
{
    if (threadID == m_currentThreadID) {
        if (m_isDisconnected)
            connect(backend, threadID);
        return;
    }
    // A reply left running goes on at the backend; what it showed is kept should the backend die under it.
    if (sendButtonState() == QLatin1String("stop") && !m_currentThreadID.isEmpty())
        m_history->rememberReplyLeftRunning(m_currentThreadID, ChatHistory::shownReply(messages()));
    // Leaving ends the shown turn: it is a switch, not a reply that finished (which would be
    // announced with what it had shown so far).
    setIsTransitioning(true);
    disconnect();
    m_isDisconnected = false;
    // Messages sent to the thread left behind are not this thread's to show.
    m_send->forgetSentUserMessages();

    const bool wasEditing = isEditing();
    if (wasEditing)
        setIsEditing(false);
    setEditComposerText({});
    setEditComposerReplaceTick(editComposerReplaceTick() + 1);

    setConnectionState(ConnectionState::reconnecting(0));
    m_backend = backend;

    setIsThinking(false);
    setSendButtonState(QStringLiteral("send"));
    setSpinnerVisible(false);
    setSpinnerText(QString());
    setSpinnerStartedAt(std::nullopt);

    m_turn->clearChunks(true);

    m_currentThreadID = threadID;
    m_history->updateInterruptedStripVisibility();
    m_connectTask.start([this, threadID, wasEditing](CancelToken token) { return m_history->finishThreadSwitch(token, threadID, wasEditing); });
}

void ChatViewModel::reconnectStream(BackendEndpoint* backend, const QString& threadID)
{
    m_backend = backend;
    m_isDisconnected = false;
    m_eventStream->cancelReading();
    setConnectionState(ConnectionState::reconnecting(0));
    m_eventStream->startEventStream(threadID);
    m_history->startReattachRefresh();
}

void ChatViewModel::disconnect()
{
    m_isDisconnected = true;
    m_threadActivity->setCoordinatorMode(false);
    m_threadActivity->setCoordinatorOpenTasks(0);
    m_threadActivity->setCouncilActive(false);
    m_threadActivity->setCouncilAwaitingSynthesis(false);
    m_threadActivity->setCouncilFailed(false);
    m_threadActivity->setCoordinatorBlockedTasks(0);
    m_threadActivity->setCoordinatorBatchID(QString());
    m_threadActivity->setCouncilFailureSummary(QString());
    m_threadActivity->setCouncilFailureBatchID(QString());
    m_threadActivity->setCouncilBatchID(QString());
    m_threadActivity->setCouncilSeatInProgress(QString());
    m_threadActivity->setCouncilPendingOfferID(QString());
    m_threadActivity->setCouncilPendingOfferRationale(QString());
    m_threadActivity->setBackgroundWork({});
    m_turn->kanbanEventThrottle().reset();
    m_history->cancelReloads();
    m_connectTask.cancel();
    m_eventStream->cancel();
    endStreamTurn();
    m_knowledgeNudge->setPendingAttachmentKbNudgeEvaluation(false);
    m_knowledgeNudge->setAttachmentKbIngestNudge(std::nullopt);
    m_turn->clearChunks(false);
    forgetMaterializedBubbles();
}

QCoro::Task<> ChatHistory::finishThreadSwitch(CancelToken token, QString threadID, bool wasEditing)
{
    QCoro::Task<> select = m_chat.requests()->selectThreadOnBackend(token, threadID);
    co_await token.task(std::move(select));
    if (wasEditing) {
        QCoro::Task<bool> cancelEdit = m_chat.requests()->postEditAction(token, QStringLiteral("cancel_edit_last"));
        co_await token.task(std::move(cancelEdit));
    }
    // Let other GUI-thread work run before the load.
    co_await token.sleep(std::chrono::milliseconds(0));
    if (token.isCancelled() || m_chat.currentThreadID() != threadID)
        co_return;
    QCoro::Task<> history = reloadHistory(token, threadID, true, false);
    co_await token.task(std::move(history));
    if (token.isCancelled() || m_chat.currentThreadID() != threadID)
        co_return;
    m_chat.setIsTransitioning(false);
    QCoro::Task<> running = restoreRunningState(token, threadID);
    co_await token.task(std::move(running));
    if (token.isCancelled())
        co_return;
    showReplyReturnedTo(threadID);
    m_chat.eventStream()->startEventStream(threadID);
}

// ---- Conversation history ----

QCoro::Task<> ChatViewModel::reloadHistoryAfterStreamGap(CancelToken token, QString threadID)
{
    QCoro::Task<> history = reloadHistory(token, threadID, true, false);
    co_await token.task(std::move(history));
}

QCoro::Task<> ChatHistory::reloadHistory(CancelToken token, QString threadID, bool triggerWelcomeIfEmpty, bool keepStreamingReply)
{
    const std::optional<QUrl> base = baseURLOf(m_chat.backend());
    if (!m_chat.backend() || !base)
        co_return;
    const quint64 generation = ++m_historyLoadGeneration;
    const ChatBackendRequest chatRequest = ChatBackendRequests::messages(threadID);
    const std::optional<BackendRequest> request = readRequest(chatRequest, m_chat.backend());
    if (!request)
        co_return;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> pending = sendBackendRequest(token, session, *request);
    const BackendReply reply = co_await token.task(std::move(pending));
    token.throwIfCancelled();

    if (reply.status && !reply.isSuccess()) {
        // A superseded load's error must not overwrite what a newer load showed.
        if (generation != m_historyLoadGeneration)
            co_return;
        const QJsonObject body = reply.jsonObject();
        const QString error = stringMember(body, QStringLiteral("error"));
        m_chat.knowledgeNudge()->setPendingAttachmentKbNudgeEvaluation(false);
        if (!error.isEmpty())
            m_chat.setSendError(error);
        else
            m_chat.setSendError(QStringLiteral("Could not load conversation (HTTP %1).").arg(*reply.status));
        co_return;
    }

    std::optional<QJsonDocument> document;
    QString failure;
    if (!reply.status) {
        failure = reply.error.value_or(QStringLiteral("no reply"));
    } else {
        QJsonParseError parseError{};
        const QJsonDocument parsed = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            failure = parseError.errorString();
        else
            document = parsed;
    }
    if (!document) {
        if (generation != m_historyLoadGeneration)
            co_return;
        m_chat.knowledgeNudge()->setPendingAttachmentKbNudgeEvaluation(false);
        qCCritical(lcChatViewModel, "loadHistory error: %s", qUtf8Printable(Log::privateValue(failure)));
        m_chat.setSendError(kCouldNotLoad);
        // During a switch the transcript still holds the conversation left: none of it is this one's.
        if (m_chat.messages().isEmpty() || m_chat.isTransitioning()) {
            ChatMessage retry(kCouldNotLoadRetry, false, BubbleType::error);
            m_chat.setMessages({retry});
        }
        co_return;
    }
    if (!document->isArray())
        co_return;
    const QJsonArray rows = document->array();
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            co_return;
    }
    QList<ChatMessage> loaded;
    loaded.reserve(rows.size());
    int counter = 0;
    for (const QJsonValue& row : rows) {
        std::optional<ChatMessage> message = loadHistory(row.toObject(), counter);
        if (!message)
            message = cutOffMarkAfterTools(row.toObject(), loaded, counter);
        if (message)
            loaded.append(std::move(*message));
    }
    if (generation != m_historyLoadGeneration)
        co_return;

    m_chat.setSuppressMessageListAnimation(true);
    settleAnsweredInterruption(threadID, rows);
    const bool preserved = m_preserveInterruptedTailByThread.contains(threadID);
    const bool replyRunning = m_chat.sendButtonState() == QLatin1String("stop");
    // A dismissed reply the backend has not stored yet stays on screen as a kept one does.
    const bool unstored = !replyRunning && m_unstoredReplies.contains(threadID);
    const QList<ChatMessage> previous = m_chat.messages();
    if (preserved || unstored) {
        const QList<ChatMessage> tail = preserved ? m_interruptedTailByThread.value(threadID) : m_unstoredReplies.value(threadID).tail;
        m_chat.setMessages(reindexMessages(preservingMessageIDs(mergeReplyTail(loaded, tail, true), previous)));
        m_chat.refreshMaterializedBubbleIDs();
    } else if (!replyRunning) {
        m_chat.setMessages(reindexMessages(preservingMessageIDs(loaded, previous)));
        m_chat.refreshMaterializedBubbleIDs();
    } else {
        QList<ChatMessage> merged;
        if (keepStreamingReply)
            merged = mergeStreamingReply(loaded, previous);
        else
            merged = mergeReplyTail(loaded, currentReplyTail(previous), false);
        const qsizetype mergedCount = merged.size();
        m_chat.setMessages(reindexMessages(preservingMessageIDs(merged, previous)));
        m_chat.dropMaterializedBubblesNotInTranscript();
        if (keepStreamingReply && mergedCount > previous.size())
            m_chat.setScrollToEndWhenReady(m_chat.scrollToEndWhenReady() + 1);
    }

    offerStoredInterruption(threadID, rows);
    startHandingOverUnstoredReplies();
    m_chat.send()->acknowledgeComposerClearFromHistory();
    if (m_chat.knowledgeNudge()->pendingAttachmentKbNudgeEvaluation() && m_chat.sendButtonState() != QLatin1String("stop")) {
        m_chat.knowledgeNudge()->setPendingAttachmentKbNudgeEvaluation(false);
        m_chat.knowledgeNudge()->evaluateAttachmentKbNudge();
    }
    // The list shows the load without row animations; they come back on the next turn.
    QTimer::singleShot(0, &m_chat, [this] { m_chat.setSuppressMessageListAnimation(false); });
    m_chat.setSendError(std::nullopt);
    m_chat.requests()->fetchContextUsage(threadID);
    if (triggerWelcomeIfEmpty && m_chat.messages().isEmpty())
        m_chat.welcome()->triggerAgentWelcome(threadID);
}

std::optional<ChatMessage> ChatHistory::cutOffMarkAfterTools(const QJsonObject& row, const QList<ChatMessage>& loaded,
                                                            int& counter)
{
    // A reply cut off after its tools, before any text: its empty row is the turn's only mark of
    // the cut once the offer to try again is dismissed, so it shows as one.
    if (stringMember(row, QStringLiteral("role")) != QLatin1String("assistant") || loaded.isEmpty()
        || loaded.last().bubbleType != BubbleType::tool || !stringMember(row, QStringLiteral("content")).trimmed().isEmpty())
        return std::nullopt;
    ChatMessage mark(QString(), false, BubbleType::agent, stringMember(row, QStringLiteral("timestamp")));
    mark.kind = historyRowKind(row);
    if (!mark.isCutOffReply())
        return std::nullopt;
    mark.messageIndex = counter++;
    return mark;
}

std::optional<QString> ChatHistory::historyRowKind(const QJsonObject& row)
{
    const QJsonValue kind = row.value(QStringLiteral("kind"));
    if (!kind.isString())
        return std::nullopt;
    const QString trimmed = kind.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

namespace {

// The history's last row of a turn, the user's or the assistant's (status rows between them do
// not count); an empty object when there is none.
QJsonObject chatHistoryLastTurnRow(const QJsonArray& rows)
{
    for (qsizetype index = rows.size() - 1; index >= 0; --index) {
        const QJsonObject row = rows.at(index).toObject();
        const QString role = stringMember(row, QStringLiteral("role"));
        if (role == QLatin1String("user") || role == QLatin1String("assistant"))
            return row;
    }
    return {};
}

bool chatHistoryRowIs(const QJsonObject& row, QLatin1String role)
{
    return stringMember(row, QStringLiteral("role")) == role;
}

} // namespace

bool ChatHistory::endsInInterruptedReply(const QJsonArray& rows)
{
    const QJsonObject last = chatHistoryLastTurnRow(rows);
    return chatHistoryRowIs(last, QLatin1String("assistant")) && historyRowKind(last) == QLatin1String("interrupted");
}

bool ChatHistory::endsInQuestion(const QJsonArray& rows)
{
    return chatHistoryRowIs(chatHistoryLastTurnRow(rows), QLatin1String("user"));
}

bool ChatHistory::endsInFinishedReply(const QJsonArray& rows)
{
    const QJsonObject last = chatHistoryLastTurnRow(rows);
    return chatHistoryRowIs(last, QLatin1String("assistant")) && !historyRowKind(last);
}

void ChatHistory::settleAnsweredInterruption(const QString& threadID, const QJsonArray& rows)
{
    // The cut-off reply was answered meanwhile (tried again in another pane, or finished by the
    // backend after the stream gave up): its notice and kept tail have nothing left to offer. A
    // reply only this transcript holds waits for its hand-over instead.
    if (threadID.isEmpty() || !m_interruptedOffersByThread.contains(threadID) || m_unstoredReplies.contains(threadID)
        || m_chat.sendButtonState() == QLatin1String("stop") || !endsInFinishedReply(rows))
        return;
    settleInterruption(threadID);
    updateInterruptedStripVisibility();
}

void ChatHistory::offerStoredInterruption(const QString& threadID, const QJsonArray& rows)
{
    // A question after the settled cut-off reply ends what settling it was for: the reply that
    // answers it is offered again when it is cut off too.
    if (endsInQuestion(rows))
        m_settledInterruptionThreads.remove(threadID);
    if (threadID.isEmpty() || m_chat.sendButtonState() == QLatin1String("stop") || m_interruptedOffersByThread.contains(threadID)
        || m_settledInterruptionThreads.contains(threadID) || !endsInInterruptedReply(rows))
        return;
    QUuid offer = QUuid::createUuid();
    for (auto it = m_chat.messages().crbegin(); it != m_chat.messages().crend(); ++it) {
        if (it->isUser()) {
            offer = it->id();
            break;
        }
    }
    m_interruptedOffersByThread.insert(threadID, offer);
    // Stored cut off, it was told when it happened (or Kavo went down under it unseen).
    m_toldInterruptionThreads.insert(threadID);
    updateInterruptedStripVisibility();
}

std::optional<ChatMessage> ChatHistory::loadHistory(const QJsonObject& row, int& counter)
{
    const QString role = stringMember(row, QStringLiteral("role"));
    const QString content = stringMember(row, QStringLiteral("content"));
    const bool isUser = role == QLatin1String("user");
    const bool isAgent = role == QLatin1String("assistant");
    const bool isTool = role == QLatin1String("tool");
    if (!isUser && !isAgent && !isTool)
        return std::nullopt;
    const QString timestamp = stringMember(row, QStringLiteral("timestamp"));

    if (!isTool) {
        const QString trimmed = content.trimmed();
        QList<QUrl> images;
        QList<ChatFileAttachment> files;
        images = parseImageURLs(row);
        files = parseFileAttachments(row);
        // Attachment links pass the same allow-list as inline images.
        files.removeIf([](const ChatFileAttachment& file) { return !safeInlineImageURL(file.url.toString()); });
        if (trimmed.isEmpty() || trimmed == QLatin1String("init")) {
            if (!isUser || (images.isEmpty() && files.isEmpty()))
                return std::nullopt;
        }
        ChatMessage message(content, isUser, isUser ? BubbleType::user : BubbleType::agent, timestamp);
        message.imageURLs = std::move(images);
        message.fileAttachments = std::move(files);
        message.messageIndex = counter;
        message.kind = historyRowKind(row);
        // The rendering is made when the row is first shown, so a long history loads at once.
        ++counter;
        return message;
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qCDebug(lcChatViewModel, "loadHistory: tool message JSON parse failed; showing fallback bubble");
        const QString text = humanizedToolError(content.trimmed());
        if (text.isEmpty())
            return std::nullopt;
        ChatMessage message(text, false, BubbleType::tool, timestamp);
        message.messageIndex = counter;
        message.toolCallID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        message.toolName = QStringLiteral("tool");
        message.toolSuccess = false;
        ++counter;
        return message;
    }

    const QJsonObject tool = document.object();
    QString toolName = stringMember(tool, QStringLiteral("tool_name"), QStringLiteral("tool"));
    const QString argsSummary = stringMember(tool, QStringLiteral("args_summary"));
    const QString resultPreview = stringMember(tool, QStringLiteral("result_preview"));
    QString verb = stringMember(tool, QStringLiteral("display_verb")).trimmed();
    if (verb.isEmpty())
        verb = verbForToolName(toolName);
    const QJsonValue detail = tool.value(QStringLiteral("display_detail"));
    const QJsonValue icon = tool.value(QStringLiteral("display_icon"));
    QString callID = stringMember(tool, QStringLiteral("tool_call_id"));
    if (!tool.value(QStringLiteral("tool_call_id")).isString())
        callID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString text = humanizedToolError(dropRepeatedFirstLine(resultPreview, toolName));

    ChatMessage message(text, false, BubbleType::tool, timestamp);
    message.messageIndex = counter;
    message.toolCallID = callID;
    message.toolName = toolName;
    message.toolSuccess = looseFlag(tool.value(QStringLiteral("success"))).value_or(true);
    message.toolDeclined = message.toolSuccess == false && toolCallDeclined(tool);
    message.toolDisplayVerb = verb;
    if (detail.isString() && !detail.toString().isEmpty())
        message.toolDisplayDetail = detail.toString();
    if (icon.isString())
        message.toolDisplayIcon = icon.toString();
    if (!argsSummary.isEmpty())
        message.toolArgsSummary = argsSummary;
    ++counter;
    return message;
}

QList<ChatMessage> ChatHistory::currentReplyTail(const QList<ChatMessage>& messages)
{
    const std::optional<qsizetype> user = newestUserIndex(messages);
    if (!user || *user == messages.size() - 1)
        return {};
    QList<ChatMessage> tail;
    for (qsizetype i = *user + 1; i < messages.size(); ++i) {
        const BubbleType type = messages.at(i).bubbleType;
        if (type == BubbleType::agent || type == BubbleType::tool)
            tail.append(messages.at(i));
    }
    return tail;
}

QList<ChatMessage> ChatHistory::mergeReplyTail(const QList<ChatMessage>& loaded, const QList<ChatMessage>& tail,
                                                 bool markUnfinishedToolsFailed)
{
    const std::optional<qsizetype> user = newestUserIndex(loaded);
    if (loaded.isEmpty() || !user || tail.isEmpty())
        return loaded;
    QSet<QString> callIDs;
    for (const ChatMessage& message : loaded) {
        if (message.toolCallID && !message.toolCallID->isEmpty())
            callIDs.insert(*message.toolCallID);
    }
    // A stored text of the reply means the backend kept the reply, unless it is the text the tail
    // went on from with a call the backend never stored: the text before a tool call is stored as
    // the call starts, and the card of a call cut while it asked would be lost with the rest.
    const auto goesOnWithAnUnstoredCall = [&tail, &callIDs](const QString& storedText) {
        const auto said = std::find_if(tail.cbegin(), tail.cend(), [&storedText](const ChatMessage& message) {
            return message.bubbleType == BubbleType::agent && message.text == storedText;
        });
        if (said == tail.cend())
            return false;
        return std::any_of(said, tail.cend(), [&callIDs](const ChatMessage& message) {
            return message.bubbleType == BubbleType::tool && message.toolCallID && !message.toolCallID->isEmpty()
                && !callIDs.contains(*message.toolCallID);
        });
    };
    for (qsizetype i = *user + 1; i < loaded.size(); ++i) {
        const ChatMessage& message = loaded.at(i);
        if (message.bubbleType == BubbleType::agent && !message.text.trimmed().isEmpty() && !message.isStreaming
            && !goesOnWithAnUnstoredCall(message.text))
            return loaded;
    }
    QList<ChatMessage> result = loaded;
    for (const ChatMessage& original : tail) {
        ChatMessage message = original;
        message.isStreaming = false;
        if (markUnfinishedToolsFailed && message.bubbleType == BubbleType::tool && !message.toolSuccess)
            message.toolSuccess = false;
        if (message.bubbleType == BubbleType::agent) {
            bool known = false;
            for (qsizetype i = *user + 1; i < loaded.size() && !known; ++i)
                known = loaded.at(i).bubbleType == BubbleType::agent && loaded.at(i).text == message.text;
            if (!known)
                result.append(message);
        } else if (message.bubbleType == BubbleType::tool && message.toolCallID && !message.toolCallID->isEmpty()) {
            if (!callIDs.contains(*message.toolCallID)) {
                callIDs.insert(*message.toolCallID);
                result.append(message);
            }
        } else if (message.bubbleType == BubbleType::tool) {
            bool known = false;
            for (qsizetype i = *user + 1; i < loaded.size() && !known; ++i) {
                const ChatMessage& other = loaded.at(i);
                known = other.bubbleType == BubbleType::tool && (!other.toolCallID || other.toolCallID->isEmpty())
                    && other.toolName == message.toolName && other.text == message.text;
            }
            if (!known)
                result.append(message);
        } else {
            result.append(message);
        }
    }
    return result;
}

QList<ChatMessage> ChatHistory::mergeStreamingReply(const QList<ChatMessage>& loaded, const QList<ChatMessage>& current)
{
    // The live reply begins at its first bubble still going: a streaming text, or a tool card
    // whose call has not finished (the backend stores a call once it has, so a card that waits on
    // a question is nowhere but here). What comes before it is the history's to say.
    const auto isLive = [](const ChatMessage& message) {
        return !message.isUser()
               && ((message.bubbleType == BubbleType::agent && message.isStreaming)
                   || (message.bubbleType == BubbleType::tool && !message.toolSuccess));
    };
    const std::optional<qsizetype> asked = newestUserIndex(current);
    const auto live = std::find_if(current.cbegin() + (asked ? *asked + 1 : 0), current.cend(), isLive);
    if (live == current.cend())
        return loaded;
    const std::optional<qsizetype> user = newestUserIndex(loaded);
    const qsizetype start = user ? *user + 1 : 0;
    const bool endsWithUser = !loaded.isEmpty() && loaded.last().isUser();

    QList<ChatMessage> result = loaded;
    for (auto it = live; it != current.cend(); ++it) {
        const ChatMessage& message = *it;
        bool covered = false;
        if (message.bubbleType == BubbleType::agent && !endsWithUser && !loaded.isEmpty()) {
            const QString text = message.text.trimmed();
            for (qsizetype j = start; j < loaded.size() && !covered && !text.isEmpty(); ++j) {
                const ChatMessage& stored = loaded.at(j);
                covered = stored.bubbleType == BubbleType::agent && stored.text.trimmed().startsWith(text);
            }
        } else if (message.bubbleType == BubbleType::tool && message.toolCallID) {
            for (qsizetype j = start; j < loaded.size() && !covered; ++j)
                covered = loaded.at(j).bubbleType == BubbleType::tool && loaded.at(j).toolCallID == message.toolCallID;
        }
        if (!covered)
            result.append(message);
    }
    return result;
}

QList<ChatMessage> ChatHistory::preservingMessageIDs(const QList<ChatMessage>& newList, const QList<ChatMessage>& previous)
{
    if (previous.isEmpty())
        return newList;
    QList<ChatMessage> result;
    result.reserve(newList.size());
    for (qsizetype i = 0; i < newList.size(); ++i)
        result.append(keepingBubbleIdentity(i, newList.at(i), previous));
    return result;
}

QList<ChatMessage> ChatHistory::reindexMessages(QList<ChatMessage> messages)
{
    for (qsizetype i = 0; i < messages.size(); ++i)
        messages[i].messageIndex = static_cast<int>(i);
    return messages;
}

void ChatViewModel::attachVaultInjectedNotes(const QList<VaultInjectedNote>& notes)
{
    if (notes.isEmpty())
        return;
    const std::optional<qsizetype> index = m_turn->lastAgentBubbleIndex();
    if (!index || !messages().at(*index).vaultInjectedNotes.isEmpty())
        return;
    modifyMessages([&](QList<ChatMessage>& messages) { messages[*index].vaultInjectedNotes = notes; });
}

// ---- Thread state ----

namespace {
void resetThreadState(ChatViewModel& model)
{
    model.threadActivity()->setCoordinatorMode(false);
    model.threadActivity()->setCoordinatorOpenTasks(0);
    model.threadActivity()->setCoordinatorBatchID(QString());
    model.threadActivity()->setCouncilActive(false);
    model.threadActivity()->setCouncilAwaitingSynthesis(false);
    model.threadActivity()->setCouncilFailed(false);
    model.threadActivity()->setCouncilFailureSummary(QString());
    model.threadActivity()->setCouncilFailureBatchID(QString());
    model.threadActivity()->setCouncilBatchID(QString());
    model.threadActivity()->setCouncilSeatInProgress(QString());
    model.threadActivity()->setCouncilPendingOfferID(QString());
    model.threadActivity()->setCouncilPendingOfferRationale(QString());
    model.threadActivity()->setCoordinatorBlockedTasks(0);
    model.threadActivity()->setBackgroundWork({});
}
} // namespace

QCoro::Task<> ChatHistory::refreshThreadState(CancelToken token)
{
    const QString threadID = m_chat.currentThreadID();
    if (threadID.isEmpty() || !m_chat.backend() || !baseURLOf(m_chat.backend())) {
        resetThreadState(m_chat);
        co_return;
    }
    QCoro::Task<std::optional<QJsonObject>> fetch = fetchThreadState(token, threadID);
    const std::optional<QJsonObject> state = co_await std::move(fetch);
    if (state)
        applyThreadState(*state);
}

QCoro::Task<std::optional<QJsonObject>> ChatHistory::fetchThreadState(CancelToken token, QString threadID)
{
    const ChatBackendRequest chatRequest = ChatBackendRequests::threadState(threadID);
    const std::optional<BackendRequest> request = readRequest(chatRequest, m_chat.backend());
    if (!request)
        co_return std::nullopt;
    const quint64 generation = ++m_threadStateGeneration;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> pending = sendBackendRequest(token, session, *request);
    const BackendReply reply = co_await token.task(std::move(pending));
    token.throwIfCancelled();
    if (!reply.isSuccess() || generation != m_threadStateGeneration || threadID != m_chat.currentThreadID())
        co_return std::nullopt;
    const std::optional<QJsonValue> json = reply.json();
    if (!json || !json->isObject())
        co_return std::nullopt;
    co_return json->toObject();
}

void ChatHistory::applyThreadState(const QJsonObject& reply)
{
    m_chat.threadActivity()->setCoordinatorMode(boolMember(reply, QStringLiteral("coordinator_mode")));
    m_chat.threadActivity()->setCoordinatorOpenTasks(intMember(reply, QStringLiteral("coordinator_open_tasks")));
    m_chat.threadActivity()->setCoordinatorBatchID(stringMember(reply, QStringLiteral("coordinator_batch_id")));
    m_chat.threadActivity()->setCouncilActive(boolMember(reply, QStringLiteral("council_active")));
    m_chat.threadActivity()->setCouncilAwaitingSynthesis(boolMember(reply, QStringLiteral("council_awaiting_synthesis")));
    m_chat.threadActivity()->setCouncilFailed(boolMember(reply, QStringLiteral("council_failed")));
    m_chat.threadActivity()->setCouncilFailureSummary(stringMember(reply, QStringLiteral("council_failure_summary")));
    m_chat.threadActivity()->setCouncilFailureBatchID(stringMember(reply, QStringLiteral("council_failure_batch_id")));
    m_chat.threadActivity()->setCouncilBatchID(stringMember(reply, QStringLiteral("council_batch_id")));
    m_chat.threadActivity()->setCouncilSeatInProgress(stringMember(reply, QStringLiteral("council_seat_in_progress")));
    m_chat.threadActivity()->setCoordinatorBlockedTasks(intMember(reply, QStringLiteral("coordinator_blocked_tasks")));

    if (m_chat.threadActivity()->councilActive()) {
        m_chat.threadActivity()->setCouncilFailed(false);
        m_chat.threadActivity()->setCouncilFailureSummary(QString());
        m_chat.threadActivity()->setCouncilFailureBatchID(QString());
        m_chat.threadActivity()->setCouncilAwaitingSynthesis(boolMember(reply, QStringLiteral("council_awaiting_synthesis")));
    } else {
        m_chat.threadActivity()->setCouncilAwaitingSynthesis(false);
        m_chat.threadActivity()->setCouncilSeatInProgress(QString());
    }

    const QJsonValue offer = reply.value(QStringLiteral("council_pending_offer"));
    if (offer.isObject()) {
        m_chat.threadActivity()->setCouncilPendingOfferID(stringMember(offer.toObject(), QStringLiteral("offer_id")));
        m_chat.threadActivity()->setCouncilPendingOfferRationale(stringMember(offer.toObject(), QStringLiteral("rationale")));
    } else {
        m_chat.threadActivity()->setCouncilPendingOfferID(QString());
        m_chat.threadActivity()->setCouncilPendingOfferRationale(QString());
    }
    m_chat.threadActivity()->setBackgroundWork(ChatThreadActivity::parseBackgroundWork(reply));
}

QCoro::Task<> ChatHistory::restoreRunningState(CancelToken token, QString threadID)
{
    if (threadID != m_chat.currentThreadID() || !m_chat.backend() || !baseURLOf(m_chat.backend()))
        co_return;
    QCoro::Task<std::optional<QJsonObject>> fetch = fetchThreadState(token, threadID);
    const std::optional<QJsonObject> fetched = co_await std::move(fetch);
    if (!fetched)
        co_return;
    const QJsonObject& state = *fetched;
    const bool running = boolMember(state, QStringLiteral("running"));
    const bool hasOffer = m_interruptedOffersByThread.contains(threadID);
    if (running && !hasOffer) {
        m_chat.setSendError(std::nullopt);
        m_chat.setIsThinking(true);
        m_chat.setSendButtonState(QStringLiteral("stop"));
        m_chat.setSpinnerVisible(true);
        m_chat.setSpinnerText(QString());
        m_chat.setSpinnerStartedAt(QDateTime::currentDateTime());
    } else if (!running && m_chat.sendButtonState() == QLatin1String("stop")) {
        m_chat.turn()->endTurnIfBusy();
    }
    applyThreadState(state);
}

QCoro::Task<> ChatHistory::catchUpWithEndedTurn(CancelToken token, QString threadID)
{
    if (threadID != m_chat.currentThreadID() || !m_chat.backend() || !baseURLOf(m_chat.backend()))
        co_return;
    QCoro::Task<std::optional<QJsonObject>> fetch = fetchThreadState(token, threadID);
    const std::optional<QJsonObject> fetched = co_await std::move(fetch);
    if (!fetched || threadID != m_chat.currentThreadID() || boolMember(*fetched, QStringLiteral("running")))
        co_return;
    // Its last events, the final text among them, may have gone to no stream. The turn ends
    // first, so the reload reads a reply of it stored as cut off and offers it again (an
    // earlier cut-off reply that was settled is not this one).
    if (m_chat.sendButtonState() == QLatin1String("stop"))
        m_settledInterruptionThreads.remove(threadID);
    m_chat.turn()->endTurnIfBusy();
    QCoro::Task<> history = reloadHistory(token, threadID, false, false);
    co_await token.task(std::move(history));
}

QCoro::Task<> ChatHistory::loadThread(CancelToken token, QString threadID, bool triggerWelcome)
{
    QCoro::Task<> select = m_chat.requests()->selectThreadOnBackend(token, threadID);
    co_await token.task(std::move(select));
    QCoro::Task<> history = reloadHistory(token, threadID, triggerWelcome, false);
    co_await token.task(std::move(history));
    token.throwIfCancelled();
    QCoro::Task<> running = restoreRunningState(token, threadID);
    co_await token.task(std::move(running));
    token.throwIfCancelled();
    m_chat.eventStream()->startEventStream(threadID);
    QCoro::Task<> state = refreshThreadState(token);
    co_await token.task(std::move(state));
}

void ChatHistory::scheduleThreadStateRefresh(std::chrono::nanoseconds delay)
{
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(delay);
    m_coordinatorRefreshTask.start([this, wait](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(wait, *m_threadStateRefreshClock);
        QCoro::Task<> refresh = refreshThreadState(token);
        co_await token.task(std::move(refresh));
    });
}

void ChatViewModel::handleKanbanLifecycleBatch(const QSet<QString>& threadIDs)
{
    if (m_threadActivity->coordinatorMode() || m_threadActivity->councilActive() || m_threadActivity->councilFailed()) {
        m_history->scheduleThreadStateRefresh(std::chrono::milliseconds(300));
        return;
    }
    const QString current = m_currentThreadID.trimmed();
    if (current.isEmpty() || !threadIDs.contains(current))
        return;
    m_history->scheduleThreadStateRefresh(std::chrono::milliseconds(300));
}

// ---- Side channels of the stream ----

ChatMessage ChatHistory::keepingBubbleIdentity(qsizetype index, const ChatMessage& message, const QList<ChatMessage>& previous)
{
    if (index < 0 || index >= previous.size())
        return message;
    const ChatMessage& old = previous.at(index);
    if (old.isUser() != message.isUser() || old.bubbleType != message.bubbleType)
        return message;
    if (message.bubbleType == BubbleType::tool) {
        const bool sameCall = old.toolCallID && !old.toolCallID->isEmpty() && old.toolCallID == message.toolCallID;
        if (!sameCall)
            return message;
    }
    return message.adoptingID(old);
}

QCoro::Task<> ChatHistory::reloadForMessagesReload(CancelToken token)
{
    const QString threadID = m_chat.currentThreadID();
    const bool replyRunning = m_chat.sendButtonState() == QLatin1String("stop");
    QCoro::Task<> history = reloadHistory(token, threadID, false, replyRunning);
    co_await token.task(std::move(history));
    QCoro::Task<> state = refreshThreadState(token);
    co_await token.task(std::move(state));
}

void ChatHistory::updateInterruptedStripVisibility()
{
    m_chat.setInterruptedStripVisible(!m_chat.currentThreadID().isEmpty() && m_interruptedOffersByThread.contains(m_chat.currentThreadID()));
}
