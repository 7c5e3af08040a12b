#include "chat/engine/ChatTurn.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BurstThrottle.h"
#include "chat/engine/ChatCouncilActions.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/MessageTimeText.h"
#include "chat/engine/ResultsRouting.h"
#include "chat/engine/ToolCatalogue.h"
#include "chat/engine/ToolResultRules.h"
#include "chat/engine/ToolStatusText.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "design/EffectiveAppearance.h"
#include "platform/JsonMembers.h"
#include "platform/OptionalText.h"
#include "text/GraphemeText.h"
#include "text/MarkdownRenderer.h"
#include "text/TranscriptText.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSet>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString kDefaultSendErrorText = QStringLiteral("Wait for the current reply to finish before sending again.");

// An empty agent "message_add" reuses the last agent bubble while its text is this short.
constexpr qsizetype kReusableAgentTextLength = 39;

constexpr qsizetype kSystemEventTextLimit = 500;
constexpr qsizetype kSystemEventSourceLimit = 50;
constexpr int kProjectTitleLimit = 120;

ChatViewModel::DisplayWindowItemBuilder& displayWindowItemBuilder()
{
    static ChatViewModel::DisplayWindowItemBuilder builder;
    return builder;
}

QString summaryThreadID(const QJsonObject& event, const QString& currentThreadID)
{
    const QJsonValue threadID = event.value(QStringLiteral("thread_id"));
    if (threadID.isString())
        return threadID.toString();
    return currentThreadID;
}

const QSet<QString>& resultsDeliverableToolNames()
{
    return ToolCatalogue::names(ToolGroup::results);
}

// A kanban payload value as text; anything but a string counts as empty.
QString kanbanString(const ChatTurn::KanbanEvent& payload, const QString& key)
{
    const QVariant value = payload.value(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString().trimmed();
}

} // namespace

ChatTurn::ChatTurn(ChatViewModel& chat)
    : m_chat(chat)
    , m_kanbanEventThrottle(std::make_unique<BurstThrottle<KanbanEvent>>(kKanbanEventWindow, kKanbanEventsPerWindow,
                                                                         BurstOverflowPolicy::flushOnFull))
{
    m_chunkFlushTimer.callOnTimeout(&chat, [this] { revealChunkStep(); });
    // Bound to the view model as context: a batch that arrives after it is gone is dropped.
    m_kanbanEventThrottle->subscribe(&chat, [this](const QList<KanbanEvent>& batch) { applyKanbanEventBatch(batch); });
    m_kanbanEventBatchSubscribed = true;
}

ChatTurn::~ChatTurn() = default;

void ChatTurn::clearChunks(bool ignoreUntilNextMessage)
{
    m_chunkFlushTimer.stop();
    m_chunkBuffer.clear();
    m_ignoreChunksUntilNextMessage = ignoreUntilNextMessage;
}

// ---- Stream events: reply text and turn state ----

void ChatTurn::handleMessageAddEvent(const QJsonObject& event)
{
    QString text = stringMember(event, QStringLiteral("text"));
    const bool isUser = boolMember(event, QStringLiteral("is_user"), false);
    const QString timestamp = stringMember(event, QStringLiteral("timestamp"));
    BubbleType type = isUser ? BubbleType::user : BubbleType::agent;
    const QJsonValue typeValue = event.value(QStringLiteral("bubble_type"));
    if (typeValue.isString())
        type = bubbleTypeFromRawValue(typeValue.toString()).value_or(BubbleType::agent);
    const QList<QUrl> images = parseImageURLs(event);
    const QList<ChatFileAttachment> files = parseFileAttachments(event);

    if (isUser) {
        if (text.trimmed().isEmpty() && (!images.isEmpty() || !files.isEmpty()))
            text.clear();
        // While a send's message is still to come, the same text again is that message.
        if (!m_chat.messages().isEmpty() && !m_chat.send()->awaitsSentUserMessage()) {
            const ChatMessage& last = m_chat.messages().constLast();
            if (last.isUser() && last.text == text && imageURLsMatch(last.imageURLs, images)
                && fileAttachmentsMatch(last.fileAttachments, files)) {
                // The stream echoes the message this pane already shows.
                if (m_chat.send()->awaitingComposerClearAfterSend())
                    m_chat.send()->acknowledgeComposerClear();
                return;
            }
        }
    }

    const bool streams = type == BubbleType::agent;

    // Only a bubble that is still streaming is reused: a finished short reply stays as it is.
    if (!isUser && type == BubbleType::agent && text.isEmpty() && !m_chat.messages().isEmpty()) {
        const ChatMessage& last = m_chat.messages().constLast();
        if (!last.isUser() && last.bubbleType == BubbleType::agent && last.isStreaming
            && GraphemeText::countUpTo(last.text.trimmed(), kReusableAgentTextLength) <= kReusableAgentTextLength) {
            m_chat.modifyMessages([&timestamp](QList<ChatMessage>& messages) {
                ChatMessage& reused = messages.last();
                reused.text.clear();
                reused.isStreaming = true;
                reused.renderedContent.reset();
                if (!timestamp.isEmpty())
                    reused.timestamp = timestamp;
            });
            if (!m_chunkBuffer.isEmpty())
                flushChunkBuffer(true);
            return;
        }
    }

    ChatMessage message(text, isUser, type, timestamp);
    message.imageURLs = images;
    message.fileAttachments = files;
    message.isStreaming = streams;
    message.messageIndex = static_cast<int>(m_chat.messages().size());
    if (!streams)
        message.renderedContent = renderMessageContent(text, isUser);
    m_chat.modifyMessages([&message](QList<ChatMessage>& messages) { messages.append(std::move(message)); });
    m_ignoreChunksUntilNextMessage = false;

    if (isUser) {
        m_chat.send()->acknowledgeComposerClear();
        return;
    }
    m_chat.setScrollToEndWhenReady(m_chat.scrollToEndWhenReady() + 1);
    if (streams && !m_chunkBuffer.isEmpty())
        flushChunkBuffer(true);
}

void ChatTurn::handleChunkEvent(const QJsonObject& event)
{
    if (m_ignoreChunksUntilNextMessage)
        return;
    const QJsonValue text = event.value(QStringLiteral("text"));
    if (!text.isString())
        return;
    const QString piece = text.toString();
    if (piece.isEmpty())
        return;
    const std::optional<qsizetype> agent = m_chat.turn()->lastAgentBubbleIndex();
    const qsizetype shown = agent && m_chat.messages().at(*agent).isStreaming ? m_chat.messages().at(*agent).text.size() : 0;
    const qsizetype held = shown + m_chunkBuffer.size();
    if (held + piece.size() <= kMaxReplyLength) {
        m_chunkBuffer.append(piece);
        scheduleChunkFlush();
        return;
    }
    // A runaway or hostile backend: the reply keeps what fits and says the rest was dropped.
    m_chunkBuffer.append(QStringView(piece).left(replyKeptLength(piece, kMaxReplyLength - held)));
    m_chunkBuffer.append(replyCapNote());
    m_ignoreChunksUntilNextMessage = true;
    scheduleChunkFlush();
}

qsizetype ChatTurn::replyKeptLength(QStringView text, qsizetype room)
{
    qsizetype keep = std::clamp<qsizetype>(room, 0, text.size());
    if (keep > 0 && keep < text.size() && text.at(keep - 1).isHighSurrogate())
        --keep;
    qCWarning(lcChatViewModel, "a reply passed %lld characters: the rest of it is dropped",
              static_cast<long long>(kMaxReplyLength));
    return keep;
}

QString ChatTurn::replyCapNote()
{
    return ChatViewModel::tr("\n\n[The rest of this reply was dropped: it passed 32 MB.]");
}

QString ChatTurn::cappedReplyText(const QString& text)
{
    if (text.size() <= kMaxReplyLength)
        return text;
    return text.left(replyKeptLength(text, kMaxReplyLength)) + replyCapNote();
}

void ChatTurn::handleMessageUpdateEvent(const QJsonObject& event)
{
    const QString text = cappedReplyText(stringMember(event, QStringLiteral("text")));
    flushChunkBuffer(true);
    if (m_chat.messages().isEmpty())
        return;
    const bool blank = text.trimmed().isEmpty();
    const std::optional<qsizetype> target = streamingAgentMessageIndex(!blank);
    // A view that joined the conversation while this reply ran never got its bubble: the only
    // agent bubble is an earlier, finished reply above the newest question. The stored reply is
    // read instead of writing this one over that.
    if (!blank && joinedReplyHasNoBubble(target)) {
        handleMessagesReloadEvent({});
        return;
    }
    if (!target)
        return;

    const ChatMessage& current = m_chat.messages().at(*target);
    // A failed turn's empty bubble is gone by now, so the bubble found is an earlier reply that
    // had finished: a blank final text has nothing to put there and must not wipe it.
    if (blank && !current.isStreaming && !current.text.trimmed().isEmpty()) {
        finishAgentStreaming();
        removeEmptyAgentMessages();
        return;
    }
    if (!blank && repeatsStoredReply(*target, text)) {
        m_chat.modifyMessages([index = *target](QList<ChatMessage>& messages) {
            messages.removeAt(index);
            messages = ChatHistory::reindexMessages(std::move(messages));
        });
        finishAgentStreaming();
        notifyFinishedReply(text);
        return;
    }
    if (current.text == text) {
        const bool wasStreaming = current.isStreaming;
        if (wasStreaming) {
            m_chat.modifyMessages([index = *target](QList<ChatMessage>& messages) {
                ChatMessage& reply = messages[index];
                reply.isStreaming = false;
                reply.renderedContent = finishedReplyContent(reply.text);
            });
        }
        finishAgentStreaming();
        if (blank)
            removeEmptyAgentMessages();
        // The streamed text already was the whole reply: it still has just finished. A bubble
        // that had finished before is a repeat, which says nothing new.
        if (wasStreaming && !text.isEmpty())
            notifyFinishedReply(text);
        return;
    }

    m_chat.modifyMessages([index = *target, &text](QList<ChatMessage>& messages) {
        ChatMessage& reply = messages[index];
        reply.text = text;
        reply.isStreaming = false;
        reply.renderedContent = finishedReplyContent(text);
    });
    finishAgentStreaming();
    if (blank)
        removeEmptyAgentMessages();
    m_chat.setScrollToEndWhenReady(m_chat.scrollToEndWhenReady() + 1);
    if (!text.isEmpty())
        notifyFinishedReply(text);
}

std::optional<QTextDocumentFragment> ChatTurn::finishedReplyContent(const QString& text)
{
    // A long reply keeps no second rendering: its bubble goes on with the one it built, slice by
    // slice, while the reply streamed, instead of rendering and laying out all of it again.
    if (text.size() > kMaxFinishedRenderLength)
        return std::nullopt;
    return renderMessageContent(text, false);
}

void ChatTurn::notifyFinishedReply(const QString& text)
{
    m_chat.postReplyReadyNotification();
    const BackendEndpointRef endpoint = m_chat.backend();
    if (!endpoint)
        return;
    m_speakFinishedReplyTask.start([this, text, endpoint](CancelToken token) {
        return speakFinishedReply(token, text, endpoint);
    });
}

void ChatTurn::handleThinkingShowEvent(const QJsonObject&)
{
    m_chat.knowledgeNudge()->setPendingAttachmentKbNudgeEvaluation(false);
    m_chat.knowledgeNudge()->setAttachmentKbIngestNudge(std::nullopt);
    m_chat.setIsThinking(true);
    if (!m_chat.spinnerStartedAt())
        m_chat.setSpinnerStartedAt(QDateTime::currentDateTime());
    m_ignoreChunksUntilNextMessage = false;
    // Text buffered before the new turn belongs to nothing on screen.
    m_chunkBuffer.clear();
    m_chunkFlushTimer.stop();
    m_chat.history()->scheduleThreadStateRefresh(std::chrono::nanoseconds(500'000'000));
}

void ChatTurn::handleThinkingHideEvent(const QJsonObject&)
{
    m_chat.setIsThinking(false);
    m_chat.setSpinnerVisible(false);
    m_chat.turn()->removeThinkingBubbles();
    removeEmptyAgentMessages();
    const bool anyStreaming = std::any_of(m_chat.messages().cbegin(), m_chat.messages().cend(), [](const ChatMessage& message) {
        return !message.isUser() && message.bubbleType != BubbleType::tool && message.isStreaming;
    });
    if (anyStreaming) {
        m_chat.modifyMessages([](QList<ChatMessage>& messages) {
            for (ChatMessage& message : messages) {
                if (!message.isUser() && message.bubbleType != BubbleType::tool)
                    message.isStreaming = false;
            }
        });
    }
    m_threadStateAfterTurnTask.start([this](CancelToken token) { return m_chat.refreshThreadState(token); });
}

void ChatTurn::handleSideQuestionEvent(const QString& type, const QJsonObject& event)
{
    appendSideQuestionMessage(type, event);
}

void ChatTurn::handleStatusEvent(const QJsonObject& event)
{
    const QString text = stringMember(event, QStringLiteral("text"));
    if (boolMember(event, QStringLiteral("visible"), false)) {
        m_chat.setSpinnerVisible(true);
        if (!text.isEmpty())
            m_chat.setSpinnerText(researchModeStatusText(text));
        if (!m_chat.spinnerStartedAt())
            m_chat.setSpinnerStartedAt(QDateTime::currentDateTime());
    } else if (text.isEmpty()) {
        m_chat.setSpinnerText(QString());
        m_chat.setSpinnerVisible(false);
    }
}

void ChatTurn::handleSendButtonEvent(const QJsonObject& event)
{
    const QJsonValue stateValue = event.value(QStringLiteral("state"));
    const QString state = stateValue.isString() ? stateValue.toString() : QStringLiteral("send");
    m_chat.setSendButtonState(state);
    if (state == QLatin1String("stop")) {
        m_chat.send()->acknowledgeComposerClear();
    } else if (state == QLatin1String("send")) {
        flushChunkBuffer(true);
        m_ignoreChunksUntilNextMessage = true;
        endTurn(false);
        m_chat.knowledgeNudge()->setPendingAttachmentKbNudgeEvaluation(true);
        // The backend's turn is over: a reply it failed is stored by now (or had no room), so a
        // quit waits only for one it really lacks.
        m_chat.history()->startHandingOverUnstoredReplies();
    }
}

void ChatTurn::handleInputClearEvent(const QJsonObject&)
{
    // The composer clears through the send acknowledgement instead.
}

void ChatTurn::handleSendErrorEvent(const QJsonObject& event)
{
    if (!m_chat.send()->awaitingComposerClearAfterSend())
        m_chat.send()->noteEarlySendFailure();
    m_chat.abandonComposerClear();
    QString message = stringMember(event, QStringLiteral("message")).trimmed();
    if (message.isEmpty())
        message = kDefaultSendErrorText;
    m_chat.showSendError(message);
    // The backend failed the running reply (its model server went away, say): what came is
    // kept and offered again, as when the stream itself drops. The backend ends that turn itself.
    if (m_chat.sendButtonState() == QLatin1String("stop")) {
        flushChunkBuffer(true);
        m_chat.markReplyInterrupted(m_chat.currentThreadID(), false, ChatViewModel::BackendStop::alreadyEnding);
    }
}

void ChatTurn::appendSideQuestionMessage(const QString& type, const QJsonObject& payload)
{
    const QString text = stringMember(payload, QStringLiteral("text"));
    const QString timestamp = stringMember(payload, QStringLiteral("timestamp"));
    const bool isUser = boolMember(payload, QStringLiteral("is_user"), type == QLatin1String("btw_echo"));
    BubbleType bubbleType = BubbleType::btwResult;
    if (type == QLatin1String("btw_echo"))
        bubbleType = BubbleType::btwEcho;
    else if (type == QLatin1String("btw_pending"))
        bubbleType = BubbleType::btwPending;

    ChatMessage message(text, isUser, bubbleType, timestamp);
    message.isBtw = true;
    message.renderedContent = renderMessageContent(text, isUser);
    m_chat.modifyMessages([&message, bubbleType](QList<ChatMessage>& messages) {
        if (bubbleType == BubbleType::btwResult) {
            for (qsizetype i = messages.size() - 1; i >= 0; --i) {
                if (messages.at(i).bubbleType == BubbleType::btwPending) {
                    messages.removeAt(i);
                    break;
                }
            }
        }
        message.messageIndex = static_cast<int>(messages.size());
        messages.append(std::move(message));
    });
    m_chat.setScrollToEndWhenReady(m_chat.scrollToEndWhenReady() + 1);
}

QString ChatTurn::messageTimeText(const QDateTime& time)
{
    // Kept as the backend keeps its own stamps; the bubble shows it in the user's format.
    return messageTimeStamp(time);
}

// ---- Turn status and background work ----

QString ChatViewModel::turnStatusText() const
{
    if (!spinnerText().isEmpty())
        return spinnerText();
    if (m_threadActivity->councilActive()) {
        if (m_threadActivity->councilAwaitingSynthesis())
            return QStringLiteral("Council — compiling final answer…");
        const QString seat = m_threadActivity->councilSeatInProgress().trimmed();
        if (seat.isEmpty())
            return QStringLiteral("Council deliberation in progress…");
        return QStringLiteral("Council — ") + ChatCouncilActions::councilSeatLabel(seat) + QStringLiteral(" in progress…");
    }
    if (m_threadActivity->coordinatorMode())
        return QStringLiteral("Coordinating workers…");
    if (sendButtonState() == QLatin1String("stop"))
        return QStringLiteral("Thinking…");
    return {};
}

QString ChatViewModel::workingStatusLine() const
{
    const BackgroundWorkItem* newest = nullptr;
    for (const BackgroundWorkItem& item : m_threadActivity->backgroundWork()) {
        if (!newest || item.updatedAt > newest->updatedAt)
            newest = &item;
    }
    const QString note = newest ? newest->note.trimmed() : QString();
    if (!note.isEmpty())
        return note;
    return turnStatusText();
}

void ChatTurn::applyKanbanEventBatch(const QList<KanbanEvent>& batch)
{
    if (batch.isEmpty())
        return;
    // One change of the work items per batch, so a view animates the batch as one transaction.
    const QList<ChatViewModel::BackgroundWorkItem> before = m_chat.threadActivity()->backgroundWork();
    {
        const QSignalBlocker blocker(&m_chat);
        for (const KanbanEvent& payload : batch)
            applyKanbanEvent(payload);
    }
    ++m_kanbanBatchesApplied;
    if (m_chat.threadActivity()->backgroundWork() != before)
        emit m_chat.backgroundWorkChanged();
}

void ChatTurn::applyKanbanEvent(const KanbanEvent& payload)
{
    const QString origin = kanbanString(payload, QStringLiteral("origin_thread_id"));
    if (origin.isEmpty() || origin != m_chat.currentThreadID())
        return;
    const QString taskID = kanbanString(payload, QStringLiteral("task_id"));
    if (taskID.isEmpty())
        return;
    const QString kanbanEvent = kanbanString(payload, QStringLiteral("kanban_event"));
    const QString status = kanbanString(payload, QStringLiteral("to_status")).toLower();

    if (kanbanEvent == QLatin1String("completed") || kanbanEvent == QLatin1String("deleted")
        || ChatThreadActivity::backgroundWorkTerminalStatuses().contains(status)) {
        QList<ChatViewModel::BackgroundWorkItem> kept = m_chat.threadActivity()->backgroundWork();
        kept.removeIf([&taskID](const ChatViewModel::BackgroundWorkItem& item) { return item.taskID == taskID; });
        m_chat.threadActivity()->setBackgroundWork(kept);
        return;
    }
    if (kanbanEvent == QLatin1String("progress")) {
        const QString effectiveStatus = status.isEmpty() ? QStringLiteral("in_progress") : status;
        m_chat.threadActivity()->upsertBackgroundWork(taskID, kanbanString(payload, QStringLiteral("progress_note")),
                             kanbanString(payload, QStringLiteral("title")), effectiveStatus);
    }
}

// ---- Events of the conversation, tools and side channels ----

void ChatViewModel::setDisplayWindowItemBuilder(DisplayWindowItemBuilder builder)
{
    displayWindowItemBuilder() = std::move(builder);
}

const ChatViewModel::DisplayWindowItemBuilder& ChatViewModel::displayWindowItemBuilderHook()
{
    return displayWindowItemBuilder();
}

QTextDocumentFragment ChatTurn::renderMessageContent(const QString& text, bool isUser)
{
    if (text.isEmpty())
        return {};
    const KavoAppearance appearance = EffectiveAppearance::shared().appearance();
    const QColor code = quaternaryLabelColor(appearance);
    if (isUser)
        return renderMarkdownAttributedString(text, Qt::white, userBubbleLinkColor(), code);
    const QColor ink = appearance == KavoAppearance::Dark ? QColor::fromRgbF(229.0 / 255.0, 229.0 / 255.0, 231.0 / 255.0)
                                                          : QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    return renderMarkdownAttributedString(text, ink, QGuiApplication::palette().color(QPalette::Link), code);
}

void ChatTurn::handleDuplexUserPartialEvent(const QJsonObject& event)
{
    m_chat.setDuplexPartialTranscript(stringMember(event, QStringLiteral("text")));
    m_chat.setDuplexState(QStringLiteral("listening"));
}

void ChatTurn::handleDuplexUserFinalEvent(const QJsonObject&)
{
    m_chat.setDuplexPartialTranscript(QString());
    m_chat.setDuplexState(QStringLiteral("listening"));
}

void ChatTurn::handleDuplexAgentStateEvent(const QJsonObject& event)
{
    m_chat.setDuplexState(stringMember(event, QStringLiteral("state"), QStringLiteral("idle")).toLower());
}

void ChatTurn::handleDuplexInterruptedEvent(const QJsonObject&)
{
    m_chat.setDuplexState(QStringLiteral("interrupted"));
    // Speech stops on the next turn of the event loop, outside the dispatcher.
    QMetaObject::invokeMethod(
        &m_chat,
        [this] {
            if (m_chat.onStopSpeaking)
                m_chat.onStopSpeaking();
        },
        Qt::QueuedConnection);
}

void ChatTurn::handleContextUsageEvent(const QJsonObject& event)
{
    ContextUsage usage;
    usage.estimatedTokens = intMember(event, QStringLiteral("estimated_tokens"));
    usage.contextLimit = intMember(event, QStringLiteral("context_limit"));
    usage.messagesCount = intMember(event, QStringLiteral("messages_count"));
    usage.summarizationTriggerTokens = intMember(event, QStringLiteral("summarization_trigger_tokens"));
    m_chat.requests()->setContextUsage(usage);
}

void ChatTurn::handleMemoryTurnSummaryEvent(const QJsonObject& event)
{
    if (m_chat.onMemoryTurnSummary)
        m_chat.onMemoryTurnSummary(event, summaryThreadID(event, m_chat.currentThreadID()));
}

void ChatTurn::handleKnowledgeTurnSummaryEvent(const QJsonObject& event)
{
    if (m_chat.onKnowledgeTurnSummary)
        m_chat.onKnowledgeTurnSummary(event, summaryThreadID(event, m_chat.currentThreadID()));
}

void ChatTurn::handleVaultTurnSummaryEvent(const QJsonObject& event)
{
    if (m_chat.onVaultTurnSummary)
        m_chat.onVaultTurnSummary(event, summaryThreadID(event, m_chat.currentThreadID()));
}

void ChatTurn::handleImageAddEvent(const QJsonObject& event)
{
    const QJsonValue list = event.value(QStringLiteral("image_urls"));
    if (!list.isArray())
        return;
    QList<QUrl> accepted;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isString())
            continue;
        if (const std::optional<QUrl> url = safeInlineImageURL(entry.toString()))
            accepted.append(*url);
    }
    if (accepted.isEmpty() || m_chat.messages().isEmpty())
        return;
    std::optional<qsizetype> target = m_chat.turn()->lastAgentBubbleIndex();
    if (!target && !m_chat.messages().last().isUser())
        target = m_chat.messages().size() - 1;
    if (!target)
        return;
    const qsizetype index = *target;
    m_chat.modifyMessages([&](QList<ChatMessage>& messages) { messages[index].imageURLs.append(accepted); });
}

void ChatTurn::handleUiOpenMeshSendEvent(const QJsonObject&)
{
    if (m_chat.onMeshFileTransferRequest)
        m_chat.onMeshFileTransferRequest();
}

void ChatTurn::handleDisplayWindowEvent(const QJsonObject& event)
{
    const ChatViewModel::DisplayWindowItemBuilder& builder = displayWindowItemBuilder();
    if (!builder)
        return;
    QString token;
    if (m_chat.backend())
        token = endpointAuthToken(m_chat.backend());
    const auto built = builder(event, token);
    if (!built)
        return;
    const std::optional<QString> threadID = displayRequestThreadID(event);
    if (!threadID)
        return;
    if (m_chat.onDisplayWindowRequest)
        m_chat.onDisplayWindowRequest(built->first, *threadID, built->second);
}

void ChatTurn::handleResultsProjectRenamedEvent(const QJsonObject& event)
{
    const QString projectID = stringMember(event, QStringLiteral("results_project_id")).trimmed();
    const QString title =
        resultsSingleLineTitle(stringMember(event, QStringLiteral("results_project_title")), kProjectTitleLimit)
            .value_or(QString());
    const QString updatedAt = stringMember(event, QStringLiteral("results_project_updated_at"));
    if (projectID.isEmpty() || !isUUIDString(projectID) || title.isEmpty())
        return;
    if (m_chat.onResultsProjectRenamed)
        m_chat.onResultsProjectRenamed(projectID, title, updatedAt);
}

void ChatTurn::handleMessagesReloadEvent(const QJsonObject&)
{
    m_chat.history()->startMessagesReload();
}

void ChatTurn::handleThreadStateReloadEvent(const QJsonObject&)
{
    m_chat.history()->startThreadStateReload();
}

void ChatTurn::handleKanbanEvent(const QJsonObject& event)
{
    m_chat.turn()->m_kanbanEventThrottle->submit(event.toVariantMap());
}

void ChatTurn::handleSystemEvent(const QJsonObject& event)
{
    const QString text = sanitizedEventText(GraphemeText::left(stringMember(event, QStringLiteral("text")), kSystemEventTextLimit));
    if (text.isEmpty())
        return;
    const QString source = GraphemeText::left(stringMember(event, QStringLiteral("source"), QStringLiteral("system")),
                                              kSystemEventSourceLimit);
    ChatMessage message(QStringLiteral("[") + source + QStringLiteral("] ") + text, false, BubbleType::system,
                        stringMember(event, QStringLiteral("timestamp")));
    // The backend's own word after it was lost belongs with the replies the loss cut.
    if (source == QLatin1String("backend") && !m_chat.history()->placeBackendNotice(message))
        return;
    m_chat.modifyMessages([&](QList<ChatMessage>& messages) { messages.append(message); });
    emit m_chat.systemEventArrived(message.text);
}

ChatTurn::ToolEventFields ChatTurn::toolEventFields(const QJsonObject& event)
{
    ToolEventFields fields;
    fields.toolCallID = stringMember(event, QStringLiteral("tool_call_id"));
    fields.toolName = stringMember(event, QStringLiteral("tool_name"), QStringLiteral("tool"));
    const QString verb = stringMember(event, QStringLiteral("display_verb")).trimmed();
    fields.displayVerb = verb.isEmpty() ? toolActivityLabel(fields.toolName) : verb;
    fields.displayDetail = nonEmpty(stringMember(event, QStringLiteral("display_detail")));
    const QJsonValue icon = event.value(QStringLiteral("display_icon"));
    if (icon.isString())
        fields.displayIcon = icon.toString();
    fields.argsSummary = nonEmpty(stringMember(event, QStringLiteral("args_summary")));
    fields.summary = stringMember(event, QStringLiteral("summary"));
    const QJsonValue progress = event.value(QStringLiteral("progress_pct"));
    fields.progressPct = std::clamp(progress.isDouble() ? progress.toDouble() : 0.0, 0.0, 100.0);
    fields.success = looseFlag(event.value(QStringLiteral("success"))).value_or(true);
    fields.declined = !fields.success && toolCallDeclined(event);
    return fields;
}

void ChatTurn::handleToolStartEvent(const QJsonObject& event)
{
    flushChunkBuffer(false);
    removeEmptyAgentMessages();
    ToolEventFields fields = toolEventFields(event);
    // The page reader always gets a bubble: web-unlock offers attach to it.
    if (!m_chat.showToolBubblesInChat() && fields.toolName != QLatin1String("read_webpage"))
        return;
    if (fields.toolCallID.isEmpty())
        fields.toolCallID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ChatMessage bubble(joinToolTextParts(fields.displayVerb, fields.displayDetail.value_or(QString()), fields.summary), false,
                       BubbleType::tool);
    bubble.isStreaming = true;
    bubble.messageIndex = int(m_chat.messages().size());
    bubble.toolCallID = fields.toolCallID;
    bubble.toolName = fields.toolName;
    bubble.toolDisplayVerb = fields.displayVerb;
    bubble.toolDisplayDetail = fields.displayDetail;
    bubble.toolDisplayIcon = fields.displayIcon;
    bubble.toolArgsSummary = fields.argsSummary;
    bubble.toolProgressPct = 0;
    m_chat.modifyMessages([&bubble](QList<ChatMessage>& messages) { messages.append(bubble); });
    m_chat.setScrollToEndWhenReady(m_chat.scrollToEndWhenReady() + 1);
}

void ChatTurn::handleToolProgressEvent(const QJsonObject& event)
{
    const ToolEventFields fields = toolEventFields(event);
    if (fields.toolCallID.isEmpty())
        return;
    const std::optional<qsizetype> index = m_chat.turn()->lastToolBubbleIndex(fields.toolCallID);
    if (!index)
        return;
    m_chat.modifyMessages([&](QList<ChatMessage>& messages) { messages[*index].toolProgressPct = fields.progressPct; });
}

void ChatTurn::handleToolResultEvent(const QJsonObject& event)
{
    const ToolEventFields fields = toolEventFields(event);
    const QString resultText = humanizedToolError(dropRepeatedFirstLine(fields.summary, fields.toolName));
    const ToolResultRules& services = ToolResultRules::installed();
    QString toolName = fields.toolName;
    if (!resultsDeliverableToolNames().contains(toolName.toLower()) && services.inferResultsToolName) {
        if (const std::optional<QString> inferred = services.inferResultsToolName({fields.summary, resultText}))
            toolName = *inferred;
    }
    bool success = fields.success;
    // A results call that reports success while its output says it failed is a failure.
    if (success && resultsDeliverableToolNames().contains(toolName.toLower()) && services.resultsFailureText
        && services.resultsFailureText(fields.summary))
        success = false;

    const std::optional<qsizetype> index = m_chat.turn()->indexOfToolMessage(fields.toolCallID);
    if (index) {
        m_chat.modifyMessages([&](QList<ChatMessage>& messages) {
            ChatMessage& bubble = messages[*index];
            bubble.isStreaming = false;
            bubble.toolName = toolName;
            bubble.toolSuccess = success;
            bubble.toolDeclined = !success && fields.declined;
            bubble.text = resultText;
            bubble.renderedContent.reset();
            if (!bubble.toolDisplayVerb)
                bubble.toolDisplayVerb = toolActivityLabel(toolName);
        });
        return;
    }
    ChatMessage bubble(resultText, false, BubbleType::tool);
    bubble.messageIndex = int(m_chat.messages().size());
    bubble.toolCallID = fields.toolCallID.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : fields.toolCallID;
    bubble.toolName = toolName;
    bubble.toolSuccess = success;
    bubble.toolDeclined = !success && fields.declined;
    bubble.toolDisplayVerb = toolActivityLabel(toolName);
    m_chat.modifyMessages([&bubble](QList<ChatMessage>& messages) { messages.append(bubble); });
}

void ChatTurn::handleWebUnlockStatusEvent(const QJsonObject& event)
{
    const std::optional<WebUnlockStateStore::StatusEvent> status = WebUnlockStateStore::shared().applyStatusEventPayload(event);
    if (!status)
        return;
    const QString& host = status->host;
    const std::optional<QString>& url = status->url;
    const std::optional<QString>& kind = status->kind;

    if (status->status != QLatin1String("challenge") || status->threadID != m_chat.currentThreadID() || !url)
        return;
    const std::optional<WebUnlockOffer> offer = WebUnlockOffer::normalized(host, *url, kind.value_or(QStringLiteral("generic")));
    if (!offer)
        return;
    const std::optional<qsizetype> target = m_chat.turn()->lastStreamingWebpageBubbleIndex();
    if (!target)
        return;
    const ChatMessage& bubble = m_chat.messages().at(*target);
    QString text = bubble.text;
    const QString& marker = WebUnlockOffer::startMarker();
    if (const std::optional<WebUnlockOffer> existing = WebUnlockOffer::parse(bubble.toolName, text)) {
        if (normalizedUnlockHost(existing->host) != normalizedUnlockHost(offer->host))
            return;
        text = WebUnlockOffer::stripMarker(text);
    } else if (!text.contains(host, Qt::CaseInsensitive) || text.contains(marker)) {
        return;
    }
    if (text.contains(marker))
        return;
    const QString block = WebUnlockOffer::markerBlock(*offer);
    text = text.isEmpty() ? block : text + QStringLiteral("\n\n") + block;
    m_chat.modifyMessages([&](QList<ChatMessage>& messages) {
        messages[*target].text = text;
        messages[*target].renderedContent.reset();
    });
}

// ---- Transcript queries ----

std::optional<QString> ChatTurn::displayRequestThreadID(const QJsonObject& payload) const
{
    return ::displayRequestThreadID(payload, m_chat.currentThreadID());
}

std::optional<qsizetype> ChatTurn::indexOfToolMessage(const QString& toolCallID) const
{
    for (qsizetype i = m_chat.messages().size() - 1; i >= 0; --i) {
        const ChatMessage& message = m_chat.messages().at(i);
        if (message.bubbleType != BubbleType::tool)
            continue;
        if (toolCallID.isEmpty()) {
            if (!message.toolSuccess || message.isStreaming)
                return i;
        } else if (message.toolCallID == toolCallID) {
            return i;
        }
    }
    return std::nullopt;
}

void ChatTurn::removeThinkingBubbles()
{
    const bool any = std::any_of(m_chat.messages().cbegin(), m_chat.messages().cend(),
                                 [](const ChatMessage& message) { return message.bubbleType == BubbleType::thinking; });
    if (!any)
        return;
    m_chat.modifyMessages([](QList<ChatMessage>& messages) {
        messages.removeIf([](const ChatMessage& message) { return message.bubbleType == BubbleType::thinking; });
    });
}

std::optional<qsizetype> ChatTurn::lastToolBubbleIndex(const QString& toolCallID) const
{
    for (qsizetype i = m_chat.messages().size() - 1; i >= 0; --i) {
        const ChatMessage& message = m_chat.messages().at(i);
        if (message.bubbleType == BubbleType::tool && message.toolCallID == toolCallID)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> ChatTurn::lastAgentBubbleIndex() const
{
    for (qsizetype i = m_chat.messages().size() - 1; i >= 0; --i) {
        const ChatMessage& message = m_chat.messages().at(i);
        if (!message.isUser() && message.bubbleType == BubbleType::agent)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> ChatTurn::lastStreamingWebpageBubbleIndex() const
{
    for (qsizetype i = m_chat.messages().size() - 1; i >= 0; --i) {
        const ChatMessage& message = m_chat.messages().at(i);
        if (message.bubbleType == BubbleType::tool && message.toolName == QLatin1String("read_webpage") && message.isStreaming)
            return i;
    }
    return std::nullopt;
}
