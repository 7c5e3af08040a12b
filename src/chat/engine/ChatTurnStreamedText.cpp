// The running turn's streamed reply text: chunks collect in a buffer and reach the reply bubble
// in word-sized steps on a timer, faster while a backlog drains.

#include "chat/engine/ChatTurn.h"

#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatViewModel.h"
#include "design/MotionPreference.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

const QString kStreamingRevealKey = QStringLiteral("kavo_motion_chat_streaming_reveal");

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

} // namespace

// ---- Streamed reply text ----

void ChatTurn::scheduleChunkFlush()
{
    // The timer repeats while text waits, so a burst of chunks costs no restarts.
    if (!m_chunkFlushTimer.isActive())
        m_chunkFlushTimer.start(m_chunkFlushInterval);
}

bool ChatTurn::joinedReplyHasNoBubble(const std::optional<qsizetype>& target) const
{
    const auto newestQuestion = std::find_if(m_chat.messages().crbegin(), m_chat.messages().crend(),
                                             [](const ChatMessage& message) { return message.isUser(); });
    if (newestQuestion == m_chat.messages().crend())
        return false;
    const qsizetype questionIndex = m_chat.messages().size() - 1 - (newestQuestion - m_chat.messages().crbegin());
    return !target || (*target < questionIndex && !m_chat.messages().at(*target).isStreaming);
}

bool ChatTurn::repeatsStoredReply(qsizetype target, const QString& text) const
{
    const QList<ChatMessage>& messages = m_chat.messages();
    if (target <= 0 || target >= messages.size() || !messages.at(target).isStreaming)
        return false;
    const ChatMessage& above = messages.at(target - 1);
    return !above.isUser() && above.bubbleType == BubbleType::agent && !above.isStreaming && above.text == text;
}

std::optional<qsizetype> ChatTurn::streamingAgentMessageIndex(bool appendAfterTools)
{
    const std::optional<qsizetype> agent = m_chat.turn()->lastAgentBubbleIndex();
    if (!appendAfterTools)
        return agent;
    // A first turn that began with a tool has no agent bubble left (the empty one made way for the
    // tool): its reply still needs a bubble below the tools, or the text would be lost.
    const qsizetype searchFrom = agent ? *agent + 1 : 0;
    const bool toolAfter = std::any_of(m_chat.messages().cbegin() + searchFrom, m_chat.messages().cend(),
                                       [](const ChatMessage& message) { return message.bubbleType == BubbleType::tool; });
    if (!toolAfter)
        return agent;

    const qsizetype index = m_chat.messages().size();
    ChatMessage reply(QString(), false, BubbleType::agent, messageTimeText(QDateTime::currentDateTime()));
    reply.isStreaming = true;
    reply.messageIndex = static_cast<int>(index);
    m_chat.modifyMessages([&reply](QList<ChatMessage>& messages) {
        messages.append(std::move(reply));
        messages = ChatHistory::reindexMessages(std::move(messages));
    });
    return index;
}

void ChatTurn::flushChunkBuffer(bool appendAfterTools)
{
    m_chunkFlushTimer.stop();
    if (m_chat.isDisconnected() || m_chat.isTransitioning() || m_chunkBuffer.isEmpty() || m_chat.messages().isEmpty())
        return;
    const std::optional<qsizetype> target = streamingAgentMessageIndex(appendAfterTools);
    if (!target)
        return;
    m_chat.modifyMessage(*target, [this](ChatMessage& reply) {
        reply.text.append(m_chunkBuffer);
        reply.renderedContent.reset();
    });
    m_chunkBuffer.clear();
    m_catchUpStep = 0;
    m_chat.setIsThinking(false);
    m_chat.setScrollToEndWhenReady(m_chat.scrollToEndWhenReady() + 1);
}

void ChatTurn::revealChunkStep()
{
    if (m_chat.isDisconnected() || m_chat.isTransitioning() || m_chunkBuffer.isEmpty() || m_chat.messages().isEmpty()) {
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
    m_chat.modifyMessage(*target, [&piece](ChatMessage& reply) {
        reply.text.append(piece);
        reply.renderedContent.reset();
    });
    m_chat.setIsThinking(false);
    m_chat.setScrollToEndWhenReady(m_chat.scrollToEndWhenReady() + 1);
    if (m_chunkBuffer.isEmpty()) {
        m_chunkFlushTimer.stop();
        m_catchUpStep = 0;
    }
}

qsizetype ChatTurn::nextRevealLength()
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

bool ChatTurn::streamingRevealEnabled()
{
    const QVariant stored = UserDefaults::standard().value(kStreamingRevealKey);
    if (stored.typeId() == QMetaType::Bool && !stored.toBool())
        return false;
    return !ReduceMotion::isEnabled() && currentMotionPreference() != MotionPreference::Calm;
}

qsizetype ChatTurn::revealStepLength(qsizetype pending, qsizetype bufferLength)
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

QString ChatTurn::takeRevealPrefix(QString& buffer, qsizetype length)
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
