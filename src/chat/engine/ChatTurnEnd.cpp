// The running turn's end: its bubbles finished, a reply cut off kept as interrupted, and the
// finished reply's notice and speech.

#include "chat/engine/ChatTurn.h"

#include "app/BackendEndpointRef.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatViewModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

const QString kReplyReadyTitle = QStringLiteral("Reply ready");
const QString kReplyReadyBody = QStringLiteral("The agent has finished its response.");

bool isBlankAgentBubble(const ChatMessage& message)
{
    return !message.isUser() && message.bubbleType == BubbleType::agent && message.text.trimmed().isEmpty();
}

} // namespace

// ---- Turn end and interrupted replies ----

void ChatTurn::noteUnreadStreamLine()
{
    if (m_chat.sendButtonState() != QLatin1String("stop"))
        return;
    // Counted for the conversation whose reply runs; another one shown meanwhile lacks nothing.
    if (m_unreadStreamLinesThread != m_chat.currentThreadID())
        m_unreadStreamLines = 0;
    m_unreadStreamLinesThread = m_chat.currentThreadID();
    ++m_unreadStreamLines;
}

void ChatTurn::markReplyEnd(bool cutOff)
{
    const int unread = m_unreadStreamLinesThread == m_chat.currentThreadID() ? m_unreadStreamLines : 0;
    m_unreadStreamLines = 0;
    if (!cutOff && unread == 0)
        return;
    qsizetype last = -1;
    const QList<ChatMessage>& messages = m_chat.messages();
    for (qsizetype i = messages.size() - 1; i >= 0 && !messages.at(i).isUser(); --i) {
        if (messages.at(i).bubbleType == BubbleType::agent && !isBlankAgentBubble(messages.at(i))) {
            last = i;
            break;
        }
    }
    if (last < 0) {
        if (unread > 0)
            m_chat.modifyMessages([unread](QList<ChatMessage>& list) {
                list.append(ChatMessage(ChatMessage::unreadStreamLinesText(unread), false, BubbleType::error));
                list = ChatHistory::reindexMessages(std::move(list));
            });
        return;
    }
    m_chat.modifyMessages([last, cutOff, unread](QList<ChatMessage>& list) {
        ChatMessage& reply = list[last];
        if (cutOff && !reply.isCutOffReply())
            reply.kind = QString::fromLatin1(kInterruptedReplyKind);
        reply.unreadStreamLines += unread;
    });
}

void ChatTurn::endTurn(bool interrupted)
{
    markReplyEnd(false);
    removeEmptyAgentMessages();
    finishAgentStreaming();
    finishToolBubbles(interrupted);
    m_chat.setIsThinking(false);
    m_chat.setSpinnerText(QString());
    m_chat.setSpinnerStartedAt(std::nullopt);
    m_chat.setSpinnerVisible(false);
    m_chat.setSendButtonState(QStringLiteral("send"));
}

void ChatTurn::endTurnIfBusy()
{
    if (m_chat.sendButtonState() == QLatin1String("stop") || m_chat.isThinking() || m_chat.spinnerVisible())
        endTurn(false);
}

void ChatTurn::removeEmptyAgentMessages()
{
    if (std::none_of(m_chat.messages().cbegin(), m_chat.messages().cend(), isBlankAgentBubble))
        return;
    m_chat.modifyMessages([](QList<ChatMessage>& messages) {
        messages.removeIf(isBlankAgentBubble);
        messages = ChatHistory::reindexMessages(std::move(messages));
    });
}

void ChatTurn::finishAgentStreaming()
{
    const auto streamingAgent = [](const ChatMessage& message) {
        return !message.isUser() && message.bubbleType == BubbleType::agent && message.isStreaming;
    };
    if (std::none_of(m_chat.messages().cbegin(), m_chat.messages().cend(), streamingAgent))
        return;
    m_chat.modifyMessages([&streamingAgent](QList<ChatMessage>& messages) {
        for (ChatMessage& message : messages) {
            if (streamingAgent(message))
                message.isStreaming = false;
        }
    });
}

void ChatTurn::finishToolBubbles(bool markUnfinishedFailed)
{
    const auto open = [markUnfinishedFailed](const ChatMessage& message) {
        return message.bubbleType == BubbleType::tool && (message.isStreaming || (markUnfinishedFailed && !message.toolSuccess));
    };
    if (std::none_of(m_chat.messages().cbegin(), m_chat.messages().cend(), open))
        return;
    m_chat.modifyMessages([markUnfinishedFailed](QList<ChatMessage>& messages) {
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
    if (sendButtonState() != QLatin1String("stop") && !m_history->preserveInterruptedTailByThread().contains(thread))
        return;

    if (m_history->interruptedOffersByThread().contains(thread)) {
        m_turn->endTurn(true);
        if (stopStream)
            stopEventStream();
        m_history->updateInterruptedStripVisibility();
        return;
    }

    // Text already received is shown before the tail is kept, so what is kept is what shows,
    // its cut mark with it.
    m_turn->flushChunkBuffer(true);
    m_turn->markReplyEnd(true);
    const ChatHistory::ShownReply shown = ChatHistory::shownReply(messages());
    // A reply the backend failed itself ends with its failure said (FinishedReplyAnnouncer).
    m_history->recordInterruption(thread, shown.offer, shown.tail, shown.question, backendStop == BackendStop::alreadyEnding);

    m_turn->endTurn(true);
    if (stopStream)
        stopEventStream();
    m_history->updateInterruptedStripVisibility();
    if (backendStop == BackendStop::request)
        m_requests->startInterruptStop(thread);
}

bool ChatViewModel::interruptedReplyTold() const
{
    return interruptedStripVisible() && m_history->isInterruptionTold(m_currentThreadID);
}

void ChatViewModel::keepRepliesCutByBackendLoss(const QSet<QString>& runningElsewhere)
{
    QStringList cut;
    if (sendButtonState() == QLatin1String("stop")) {
        cut.append(m_currentThreadID);
        markReplyInterrupted(std::nullopt, true);
    } else {
        stopEventStream();
    }
    cut.append(m_history->keepRepliesLeftRunning(runningElsewhere));
    m_history->noteCutByBackendLoss(cut);
}

void ChatViewModel::stopEventStream()
{
    m_eventStream->stopEventStream();
}

QCoro::Task<> ChatTurn::speakFinishedReply(CancelToken token, QString text, BackendEndpointRef backend)
{
    token.throwIfCancelled();
    const ChatViewModel::FinishedReplySpeech& speech = m_chat.finishedReplySpeech();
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

void ChatTurn::cancelTurnTasks()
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
    m_turn->endTurn(false);
}
