#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "chat/engine/ChatCouncilActions.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/MessagePayload.h"
#include "chat/engine/MessageTimeText.h"
#include "chat/engine/ToolStatusText.h"
#include "design/EffectiveAppearance.h"
#include "design/MotionPreference.h"
#include "platform/JsonMembers.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"
#include "text/MarkdownRenderer.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

const QString kStreamingRevealKey = QStringLiteral("kavo_motion_chat_streaming_reveal");
const QString kDefaultSendErrorText = QStringLiteral("Wait for the current reply to finish before sending again.");
const QString kReplyReadyTitle = QStringLiteral("Reply ready");
const QString kReplyReadyBody = QStringLiteral("The agent has finished its response.");

// An empty agent "message_add" reuses the last agent bubble while its text is this short.
constexpr qsizetype kReusableAgentTextLength = 39;
// A step never reveals more than this, and the word-boundary search stops here.
constexpr qsizetype kMaxRevealStep = 160;
constexpr qsizetype kMinRevealStep = 4;
// A backlog longer than a second of full steps is caught up with steps of sqrt(k * backlog)
// UTF-16 units, never more than the bound: 2 MB in about 30 steps (a second), and each step
// costs a bounded amount of rendering and layout.
constexpr qsizetype kCatchUpBacklog = 30 * kMaxRevealStep;
constexpr double kCatchUpFactor = 65536;
constexpr qsizetype kMaxCatchUpStep = 65536;
// Larger backlogs drain in this many steps at most: 64 MB in a second too, instead of a
// thousand steps that each copy the growing reply.
constexpr qsizetype kCatchUpSteps = 30;
// Context the grapheme boundary finder reads on each side of a long step's cut.
constexpr qsizetype kCutContext = 64;

void renumber(QList<ChatMessage>& messages)
{
    for (qsizetype i = 0; i < messages.size(); ++i)
        messages[i].messageIndex = static_cast<int>(i);
}

bool isBlankAgentBubble(const ChatMessage& message)
{
    return !message.isUser() && message.bubbleType == BubbleType::agent && message.text.trimmed().isEmpty();
}

// A kanban payload value as text; anything but a string counts as empty.
QString kanbanString(const ChatViewModel::KanbanEvent& payload, const QString& key)
{
    const QVariant value = payload.value(key);
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString().trimmed();
}

} // namespace

// ---- Stream events: reply text and turn state ----

void ChatViewModel::handleMessageAddEvent(const QJsonObject& event)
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
        if (!m_messages.isEmpty() && !awaitsSentUserMessage()) {
            const ChatMessage& last = m_messages.constLast();
            if (last.isUser() && last.text == text && imageURLsMatch(last.imageURLs, images)
                && fileAttachmentsMatch(last.fileAttachments, files)) {
                // The stream echoes the message this pane already shows.
                if (m_awaitingComposerClearAfterSend)
                    acknowledgeComposerClear();
                return;
            }
        }
    }

    const bool streams = type == BubbleType::agent;

    // Only a bubble that is still streaming is reused: a finished short reply stays as it is.
    if (!isUser && type == BubbleType::agent && text.isEmpty() && !m_messages.isEmpty()) {
        const ChatMessage& last = m_messages.constLast();
        if (!last.isUser() && last.bubbleType == BubbleType::agent && last.isStreaming
            && GraphemeText::countUpTo(last.text.trimmed(), kReusableAgentTextLength) <= kReusableAgentTextLength) {
            modifyMessages([&timestamp](QList<ChatMessage>& messages) {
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
    message.messageIndex = static_cast<int>(m_messages.size());
    if (!streams)
        message.renderedContent = renderMessageContent(text, isUser);
    modifyMessages([&message](QList<ChatMessage>& messages) { messages.append(std::move(message)); });
    m_ignoreChunksUntilNextMessage = false;

    if (isUser) {
        acknowledgeComposerClear();
        return;
    }
    setScrollToEndWhenReady(m_scrollToEndWhenReady + 1);
    if (streams && !m_chunkBuffer.isEmpty())
        flushChunkBuffer(true);
}

void ChatViewModel::handleChunkEvent(const QJsonObject& event)
{
    if (m_ignoreChunksUntilNextMessage)
        return;
    const QJsonValue text = event.value(QStringLiteral("text"));
    if (!text.isString())
        return;
    const QString piece = text.toString();
    if (piece.isEmpty())
        return;
    const std::optional<qsizetype> agent = lastAgentBubbleIndex();
    const qsizetype shown = agent && m_messages.at(*agent).isStreaming ? m_messages.at(*agent).text.size() : 0;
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

qsizetype ChatViewModel::replyKeptLength(QStringView text, qsizetype room)
{
    qsizetype keep = std::clamp<qsizetype>(room, 0, text.size());
    if (keep > 0 && keep < text.size() && text.at(keep - 1).isHighSurrogate())
        --keep;
    qCWarning(lcChatViewModel, "a reply passed %lld characters: the rest of it is dropped",
              static_cast<long long>(kMaxReplyLength));
    return keep;
}

QString ChatViewModel::replyCapNote()
{
    return tr("\n\n[The rest of this reply was dropped: it passed 32 MB.]");
}

QString ChatViewModel::cappedReplyText(const QString& text)
{
    if (text.size() <= kMaxReplyLength)
        return text;
    return text.left(replyKeptLength(text, kMaxReplyLength)) + replyCapNote();
}

void ChatViewModel::handleMessageUpdateEvent(const QJsonObject& event)
{
    const QString text = cappedReplyText(stringMember(event, QStringLiteral("text")));
    flushChunkBuffer(true);
    if (m_messages.isEmpty())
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

    const ChatMessage& current = m_messages.at(*target);
    // A failed turn's empty bubble is gone by now, so the bubble found is an earlier reply that
    // had finished: a blank final text has nothing to put there and must not wipe it.
    if (blank && !current.isStreaming && !current.text.trimmed().isEmpty()) {
        finishAgentStreaming();
        removeEmptyAgentMessages();
        return;
    }
    if (current.text == text) {
        const bool wasStreaming = current.isStreaming;
        if (wasStreaming) {
            modifyMessages([index = *target](QList<ChatMessage>& messages) {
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

    modifyMessages([index = *target, &text](QList<ChatMessage>& messages) {
        ChatMessage& reply = messages[index];
        reply.text = text;
        reply.isStreaming = false;
        reply.renderedContent = finishedReplyContent(text);
    });
    finishAgentStreaming();
    if (blank)
        removeEmptyAgentMessages();
    setScrollToEndWhenReady(m_scrollToEndWhenReady + 1);
    if (!text.isEmpty())
        notifyFinishedReply(text);
}

std::optional<QTextDocumentFragment> ChatViewModel::finishedReplyContent(const QString& text)
{
    // A long reply keeps no second rendering: its bubble goes on with the one it built, slice by
    // slice, while the reply streamed, instead of rendering and laying out all of it again.
    if (text.size() > kMaxFinishedRenderLength)
        return std::nullopt;
    return renderMessageContent(text, false);
}

void ChatViewModel::notifyFinishedReply(const QString& text)
{
    postReplyReadyNotification();
    const BackendEndpointRef endpoint = m_backend;
    if (!endpoint)
        return;
    m_speakFinishedReplyTask.start([this, text, endpoint](CancelToken token) {
        return speakFinishedReply(token, text, endpoint);
    });
}

void ChatViewModel::handleThinkingShowEvent(const QJsonObject&)
{
    m_knowledgeNudge->setPendingAttachmentKbNudgeEvaluation(false);
    m_knowledgeNudge->setAttachmentKbIngestNudge(std::nullopt);
    setIsThinking(true);
    if (!m_spinnerStartedAt)
        setSpinnerStartedAt(QDateTime::currentDateTime());
    m_ignoreChunksUntilNextMessage = false;
    // Text buffered before the new turn belongs to nothing on screen.
    m_chunkBuffer.clear();
    m_chunkFlushTimer.stop();
    scheduleThreadStateRefresh(std::chrono::nanoseconds(500'000'000));
}

void ChatViewModel::handleThinkingHideEvent(const QJsonObject&)
{
    setIsThinking(false);
    setSpinnerVisible(false);
    removeThinkingBubbles();
    removeEmptyAgentMessages();
    const bool anyStreaming = std::any_of(m_messages.cbegin(), m_messages.cend(), [](const ChatMessage& message) {
        return !message.isUser() && message.bubbleType != BubbleType::tool && message.isStreaming;
    });
    if (anyStreaming) {
        modifyMessages([](QList<ChatMessage>& messages) {
            for (ChatMessage& message : messages) {
                if (!message.isUser() && message.bubbleType != BubbleType::tool)
                    message.isStreaming = false;
            }
        });
    }
    m_threadStateAfterTurnTask.start([this](CancelToken token) { return refreshThreadState(token); });
}

void ChatViewModel::handleSideQuestionEvent(const QString& type, const QJsonObject& event)
{
    appendSideQuestionMessage(type, event);
}

void ChatViewModel::handleStatusEvent(const QJsonObject& event)
{
    const QString text = stringMember(event, QStringLiteral("text"));
    if (boolMember(event, QStringLiteral("visible"), false)) {
        setSpinnerVisible(true);
        if (!text.isEmpty())
            setSpinnerText(researchModeStatusText(text));
        if (!m_spinnerStartedAt)
            setSpinnerStartedAt(QDateTime::currentDateTime());
    } else if (text.isEmpty()) {
        setSpinnerText(QString());
        setSpinnerVisible(false);
    }
}

void ChatViewModel::handleSendButtonEvent(const QJsonObject& event)
{
    const QJsonValue stateValue = event.value(QStringLiteral("state"));
    const QString state = stateValue.isString() ? stateValue.toString() : QStringLiteral("send");
    setSendButtonState(state);
    if (state == QLatin1String("stop")) {
        acknowledgeComposerClear();
    } else if (state == QLatin1String("send")) {
        flushChunkBuffer(true);
        m_ignoreChunksUntilNextMessage = true;
        endTurn(false);
        m_knowledgeNudge->setPendingAttachmentKbNudgeEvaluation(true);
    }
}

void ChatViewModel::handleInputClearEvent(const QJsonObject&)
{
    // The composer clears through the send acknowledgement instead.
}

void ChatViewModel::handleSendErrorEvent(const QJsonObject& event)
{
    if (!m_awaitingComposerClearAfterSend)
        ++m_earlySendFailures;
    abandonComposerClear();
    QString message = stringMember(event, QStringLiteral("message")).trimmed();
    if (message.isEmpty())
        message = kDefaultSendErrorText;
    showSendError(message);
    // The backend failed the running reply (its model server went away, say): what came is
    // kept and offered again, as when the stream itself drops. The backend ends that turn itself.
    if (m_sendButtonState == QLatin1String("stop")) {
        flushChunkBuffer(true);
        markReplyInterrupted(m_currentThreadID, false, BackendStop::alreadyEnding);
    }
}

// ---- Streamed reply text ----

void ChatViewModel::scheduleChunkFlush()
{
    // The timer repeats while text waits, so a burst of chunks costs no restarts.
    if (!m_chunkFlushTimer.isActive())
        m_chunkFlushTimer.start(m_chunkFlushInterval);
}

bool ChatViewModel::joinedReplyHasNoBubble(const std::optional<qsizetype>& target) const
{
    const auto newestQuestion = std::find_if(m_messages.crbegin(), m_messages.crend(),
                                             [](const ChatMessage& message) { return message.isUser(); });
    if (newestQuestion == m_messages.crend())
        return false;
    const qsizetype questionIndex = m_messages.size() - 1 - (newestQuestion - m_messages.crbegin());
    return !target || (*target < questionIndex && !m_messages.at(*target).isStreaming);
}

std::optional<qsizetype> ChatViewModel::streamingAgentMessageIndex(bool appendAfterTools)
{
    const std::optional<qsizetype> agent = lastAgentBubbleIndex();
    if (!appendAfterTools)
        return agent;
    // A first turn that began with a tool has no agent bubble left (the empty one made way for the
    // tool): its reply still needs a bubble below the tools, or the text would be lost.
    const qsizetype searchFrom = agent ? *agent + 1 : 0;
    const bool toolAfter = std::any_of(m_messages.cbegin() + searchFrom, m_messages.cend(),
                                       [](const ChatMessage& message) { return message.bubbleType == BubbleType::tool; });
    if (!toolAfter)
        return agent;

    const qsizetype index = m_messages.size();
    ChatMessage reply(QString(), false, BubbleType::agent, messageTimeText(QDateTime::currentDateTime()));
    reply.isStreaming = true;
    reply.messageIndex = static_cast<int>(index);
    modifyMessages([&reply](QList<ChatMessage>& messages) {
        messages.append(std::move(reply));
        renumber(messages);
    });
    return index;
}

void ChatViewModel::flushChunkBuffer(bool appendAfterTools)
{
    m_chunkFlushTimer.stop();
    if (m_isDisconnected || m_isTransitioning || m_chunkBuffer.isEmpty() || m_messages.isEmpty())
        return;
    const std::optional<qsizetype> target = streamingAgentMessageIndex(appendAfterTools);
    if (!target)
        return;
    modifyMessage(*target, [this](ChatMessage& reply) {
        reply.text.append(m_chunkBuffer);
        reply.renderedContent.reset();
    });
    m_chunkBuffer.clear();
    m_catchUpStep = 0;
    setIsThinking(false);
    setScrollToEndWhenReady(m_scrollToEndWhenReady + 1);
}

void ChatViewModel::revealChunkStep()
{
    if (m_isDisconnected || m_isTransitioning || m_chunkBuffer.isEmpty() || m_messages.isEmpty()) {
        m_chunkFlushTimer.stop();
        return;
    }
    if (!streamingRevealEnabled()) {
        flushChunkBuffer(true);
        return;
    }
    const std::optional<qsizetype> target = streamingAgentMessageIndex(true);
    if (!target) {
        m_chunkFlushTimer.stop();
        return;
    }
    const QString piece = takeRevealPrefix(m_chunkBuffer, nextRevealLength());
    if (piece.isEmpty()) {
        flushChunkBuffer(true);
        return;
    }
    modifyMessage(*target, [&piece](ChatMessage& reply) {
        reply.text.append(piece);
        reply.renderedContent.reset();
    });
    setIsThinking(false);
    setScrollToEndWhenReady(m_scrollToEndWhenReady + 1);
    if (m_chunkBuffer.isEmpty()) {
        m_chunkFlushTimer.stop();
        m_catchUpStep = 0;
    }
}

qsizetype ChatViewModel::nextRevealLength()
{
    // Past five steps' worth the step length no longer depends on the count.
    const qsizetype pending = GraphemeText::countUpTo(m_chunkBuffer, kMaxRevealStep * 5);
    const qsizetype paced = revealStepLength(pending, m_chunkBuffer.size());
    if (m_chunkBuffer.size() <= kCatchUpBacklog) {
        m_catchUpStep = 0;
        return paced;
    }
    m_catchUpStep = std::max(m_catchUpStep, (m_chunkBuffer.size() + kCatchUpSteps - 1) / kCatchUpSteps);
    return std::max(paced, m_catchUpStep);
}

bool ChatViewModel::streamingRevealEnabled()
{
    const QVariant stored = UserDefaults::standard().value(kStreamingRevealKey);
    if (stored.typeId() == QMetaType::Bool && !stored.toBool())
        return false;
    return !ReduceMotion::isEnabled() && currentMotionPreference() != MotionPreference::Calm;
}

qsizetype ChatViewModel::revealStepLength(qsizetype pending, qsizetype bufferLength)
{
    if (pending <= 0)
        return 0;
    const qsizetype fifth = (pending + 4) / 5;
    const qsizetype step = std::clamp(fifth, kMinRevealStep, kMaxRevealStep);
    if (bufferLength <= kCatchUpBacklog)
        return step;
    const auto catchUp = qsizetype(std::ceil(std::sqrt(kCatchUpFactor * double(bufferLength))));
    return std::clamp(catchUp, step, kMaxCatchUpStep);
}

namespace {

// Takes about `length` UTF-16 units off the front of `buffer`: after a white space at most a
// normal step before that, else at the grapheme boundary there. Only the few characters around
// the cut are read.
QString takeLongRevealPrefix(QString& buffer, qsizetype length)
{
    if (length >= buffer.size()) {
        QString all;
        all.swap(buffer);
        return all;
    }
    const qsizetype windowStart = std::max<qsizetype>(length - kMaxRevealStep - kCutContext, 0);
    const qsizetype windowEnd = std::min(buffer.size(), length + kCutContext);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, buffer.constData() + windowStart, windowEnd - windowStart);
    const auto isBoundary = [&finder, windowStart](qsizetype at) {
        finder.setPosition(at - windowStart);
        return finder.isAtBoundary();
    };
    qsizetype cut = -1;
    for (qsizetype at = length; at > length - kMaxRevealStep && at > windowStart; --at) {
        if (buffer.at(at - 1).isSpace() && isBoundary(at)) {
            cut = at;
            break;
        }
    }
    if (cut < 0) {
        finder.setPosition(length - windowStart);
        const qsizetype previous = finder.isAtBoundary() ? length - windowStart : finder.toPreviousBoundary();
        cut = previous > 0 ? windowStart + previous : length;
        if (buffer.at(cut - 1).isHighSurrogate())
            --cut; // a character longer than the window: at least never split a code point
    }
    QString piece = buffer.left(cut);
    buffer.remove(0, cut);
    return piece;
}

} // namespace

QString ChatViewModel::takeRevealPrefix(QString& buffer, qsizetype length)
{
    if (length <= 0)
        return {};
    if (length > kCatchUpBacklog)
        return takeLongRevealPrefix(buffer, length);
    // Offsets of the first grapheme boundaries: bounds[k] is where character k starts.
    const qsizetype needed = std::max(length, kMaxRevealStep) + 1;
    const QList<qsizetype> bounds = GraphemeText::leadingBoundaries(buffer, needed);
    const qsizetype characters = bounds.size() - 1; // exact when below `needed`
    if (length >= characters) {
        QString all;
        all.swap(buffer);
        return all;
    }
    const auto isSpaceAt = [&buffer, &bounds](qsizetype character) { return buffer.at(bounds.at(character)).isSpace(); };

    // The cut goes back to a white space at most one normal step's length.
    qsizetype cut = length;
    const qsizetype earliestCut = std::max<qsizetype>(length - kMaxRevealStep, 0);
    while (cut > earliestCut && !isSpaceAt(cut - 1))
        --cut;
    if (cut == 0 || !isSpaceAt(cut - 1))
        cut = earliestCut > 0 ? length : 0;
    if (cut == 0) {
        cut = length;
        const qsizetype limit = std::min(characters, kMaxRevealStep);
        for (qsizetype character = length; character < limit; ++character) {
            if (isSpaceAt(character)) {
                cut = character + 1;
                break;
            }
        }
    }
    const qsizetype offset = bounds.at(cut);
    QString piece = buffer.left(offset);
    buffer.remove(0, offset);
    return piece;
}

void ChatViewModel::appendSideQuestionMessage(const QString& type, const QJsonObject& payload)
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
    modifyMessages([&message, bubbleType](QList<ChatMessage>& messages) {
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
    setScrollToEndWhenReady(m_scrollToEndWhenReady + 1);
}

QString ChatViewModel::messageTimeText(const QDateTime& time)
{
    // Kept as the backend keeps its own stamps; the bubble shows it in the user's format.
    return messageTimeStamp(time);
}

// ---- Turn end and interrupted replies ----

void ChatViewModel::endTurn(bool interrupted)
{
    removeEmptyAgentMessages();
    finishAgentStreaming();
    finishToolBubbles(interrupted);
    setIsThinking(false);
    setSpinnerText(QString());
    setSpinnerStartedAt(std::nullopt);
    setSpinnerVisible(false);
    setSendButtonState(QStringLiteral("send"));
}

void ChatViewModel::endTurnIfBusy()
{
    if (m_sendButtonState == QLatin1String("stop") || m_isThinking || m_spinnerVisible)
        endTurn(false);
}

void ChatViewModel::removeEmptyAgentMessages()
{
    if (std::none_of(m_messages.cbegin(), m_messages.cend(), isBlankAgentBubble))
        return;
    modifyMessages([](QList<ChatMessage>& messages) {
        messages.removeIf(isBlankAgentBubble);
        renumber(messages);
    });
}

void ChatViewModel::finishAgentStreaming()
{
    const auto streamingAgent = [](const ChatMessage& message) {
        return !message.isUser() && message.bubbleType == BubbleType::agent && message.isStreaming;
    };
    if (std::none_of(m_messages.cbegin(), m_messages.cend(), streamingAgent))
        return;
    modifyMessages([&streamingAgent](QList<ChatMessage>& messages) {
        for (ChatMessage& message : messages) {
            if (streamingAgent(message))
                message.isStreaming = false;
        }
    });
}

void ChatViewModel::finishToolBubbles(bool markUnfinishedFailed)
{
    const auto open = [markUnfinishedFailed](const ChatMessage& message) {
        return message.bubbleType == BubbleType::tool && (message.isStreaming || (markUnfinishedFailed && !message.toolSuccess));
    };
    if (std::none_of(m_messages.cbegin(), m_messages.cend(), open))
        return;
    modifyMessages([markUnfinishedFailed](QList<ChatMessage>& messages) {
        for (ChatMessage& message : messages) {
            if (message.bubbleType != BubbleType::tool)
                continue;
            message.isStreaming = false;
            if (markUnfinishedFailed && !message.toolSuccess)
                message.toolSuccess = false;
        }
    });
}

void ChatViewModel::markReplyInterrupted(const std::optional<QString>& threadID, bool stopStream, BackendStop backendStop)
{
    const QString thread = threadID.value_or(m_currentThreadID).trimmed();
    if (thread.isEmpty())
        return;
    if (m_sendButtonState != QLatin1String("stop") && !m_preserveInterruptedTailByThread.contains(thread))
        return;

    if (m_interruptedOffersByThread.contains(thread)) {
        endTurn(true);
        if (stopStream)
            stopEventStream();
        updateInterruptedStripVisibility();
        return;
    }

    m_preserveInterruptedTailByThread.insert(thread);
    m_settledInterruptionThreads.remove(thread);
    QUuid offer = QUuid::createUuid();
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->isUser()) {
            offer = it->id();
            break;
        }
    }
    m_interruptedOffersByThread.insert(thread, offer);

    QList<ChatMessage> tail;
    const QList<ChatMessage> replyTail = currentReplyTail(m_messages);
    for (const ChatMessage& message : replyTail) {
        if (isBlankAgentBubble(message))
            continue;
        ChatMessage kept = message;
        kept.isStreaming = false;
        if (kept.bubbleType == BubbleType::tool && !kept.toolSuccess)
            kept.toolSuccess = false;
        tail.append(kept);
    }
    m_interruptedTailByThread.insert(thread, tail);

    endTurn(true);
    if (stopStream)
        stopEventStream();
    updateInterruptedStripVisibility();
    if (backendStop == BackendStop::request)
        m_interruptStopTask.start([this, thread](CancelToken token) { return requestStop(token, thread); });
}

void ChatViewModel::stopEventStream()
{
    m_sseTask.cancel();
    setConnectionState(ConnectionState::reconnecting(0));
}

void ChatViewModel::updateInterruptedStripVisibility()
{
    setInterruptedStripVisible(!m_currentThreadID.isEmpty() && m_interruptedOffersByThread.contains(m_currentThreadID));
}

QCoro::Task<> ChatViewModel::reloadForMessagesReload(CancelToken token)
{
    const QString threadID = m_currentThreadID;
    const bool replyRunning = m_sendButtonState == QLatin1String("stop");
    QCoro::Task<> history = reloadHistory(token, threadID, false, replyRunning);
    co_await token.task(std::move(history));
    QCoro::Task<> state = refreshThreadState(token);
    co_await token.task(std::move(state));
}

QCoro::Task<> ChatViewModel::speakFinishedReply(CancelToken token, QString text, BackendEndpointRef backend)
{
    token.throwIfCancelled();
    const FinishedReplySpeech& speech = finishedReplySpeech();
    if (!backend || !speech.speakAgentReply)
        co_return;
    if (speech.isOwnedByDuplexSession && speech.isOwnedByDuplexSession())
        co_return;
    speech.speakAgentReply(text, backend.data());
}

std::function<void(const QString& title, const QString& body)>& ChatViewModel::replyReadyPoster()
{
    static std::function<void(const QString&, const QString&)> poster;
    return poster;
}

void ChatViewModel::postReplyReadyNotification()
{
    if (const auto& poster = replyReadyPoster())
        poster(kReplyReadyTitle, kReplyReadyBody);
}

ChatViewModel::FinishedReplySpeech& ChatViewModel::finishedReplySpeech()
{
    static FinishedReplySpeech speech;
    return speech;
}

void ChatViewModel::cancelTurnTasks()
{
    m_chunkFlushTimer.stop();
    m_threadStateAfterTurnTask.cancel();
    m_speakFinishedReplyTask.cancel();
}

// The stream task's hooks: the give-up rule records the interruption; a plain end of the
// stream (or a disconnect) ends the turn normally.
void ChatViewModel::markStreamReplyInterrupted(const QString& threadID)
{
    markReplyInterrupted(threadID, false);
}

void ChatViewModel::endStreamTurn()
{
    endTurn(false);
}

// ---- Turn status and background work ----

QString ChatViewModel::turnStatusText() const
{
    if (!m_spinnerText.isEmpty())
        return m_spinnerText;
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
    if (m_sendButtonState == QLatin1String("stop"))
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

void ChatViewModel::applyKanbanEventBatch(const QList<KanbanEvent>& batch)
{
    if (batch.isEmpty())
        return;
    // One change of the work items per batch, so a view animates the batch as one transaction.
    const QList<BackgroundWorkItem> before = m_threadActivity->backgroundWork();
    {
        const QSignalBlocker blocker(this);
        for (const KanbanEvent& payload : batch)
            applyKanbanEvent(payload);
    }
    ++m_kanbanBatchesApplied;
    if (m_threadActivity->backgroundWork() != before)
        emit backgroundWorkChanged();
}

void ChatViewModel::applyKanbanEvent(const KanbanEvent& payload)
{
    const QString origin = kanbanString(payload, QStringLiteral("origin_thread_id"));
    if (origin.isEmpty() || origin != m_currentThreadID)
        return;
    const QString taskID = kanbanString(payload, QStringLiteral("task_id"));
    if (taskID.isEmpty())
        return;
    const QString kanbanEvent = kanbanString(payload, QStringLiteral("kanban_event"));
    const QString status = kanbanString(payload, QStringLiteral("to_status")).toLower();

    if (kanbanEvent == QLatin1String("completed") || kanbanEvent == QLatin1String("deleted")
        || ChatThreadActivity::backgroundWorkTerminalStatuses().contains(status)) {
        QList<BackgroundWorkItem> kept = m_threadActivity->backgroundWork();
        kept.removeIf([&taskID](const BackgroundWorkItem& item) { return item.taskID == taskID; });
        m_threadActivity->setBackgroundWork(kept);
        return;
    }
    if (kanbanEvent == QLatin1String("progress")) {
        const QString effectiveStatus = status.isEmpty() ? QStringLiteral("in_progress") : status;
        m_threadActivity->upsertBackgroundWork(taskID, kanbanString(payload, QStringLiteral("progress_note")),
                             kanbanString(payload, QStringLiteral("title")), effectiveStatus);
    }
}
