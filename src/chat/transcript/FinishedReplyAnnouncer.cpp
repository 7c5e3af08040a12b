#include "chat/transcript/FinishedReplyAnnouncer.h"

#include "chat/engine/ChatViewState.h"
#include "platform/AccessibleAnnouncement.h"
#include "text/MarkdownSpokenText.h"

#include <QTimer>
#include <QWidget>

FinishedReplyAnnouncer::FinishedReplyAnnouncer(ChatViewState* conversation, QWidget* transcript)
    : QObject(transcript)
    , m_conversation(conversation)
    , m_announcement(new AccessibleAnnouncement(transcript))
    , m_lastState(conversation ? conversation->sendButtonState() : QString())
{
    if (!conversation)
        return;
    connect(conversation, &ChatViewState::sendButtonStateChanged, this, &FinishedReplyAnnouncer::sendButtonStateChanged);
    connect(conversation, &ChatViewState::sendErrorChanged, this, &FinishedReplyAnnouncer::sendErrorChanged);
    connect(conversation, &ChatViewState::sendErrorRevisionChanged, this, &FinishedReplyAnnouncer::sendErrorRevisionChanged);
    // The system's word (the backend back after a crash) lands in the transcript with no turn
    // of the user's around it: heard as it comes.
    connect(conversation, &ChatViewState::systemEventArrived, m_announcement, &AccessibleAnnouncement::announce);
}

FinishedReplyAnnouncer::FinishedReplyAnnouncer(QWidget* transcript) : FinishedReplyAnnouncer(nullptr, transcript) {}

namespace {

// The text of a reply's start as it is read, as much as one announcement reads: a long reply (a table
// of thousands of rows) is read from the transcript itself, and parsing it whole here would
// hold the window up.
QString finishedReplyOpening(const QString& markdown)
{
    QString opening = markdown;
    const bool cut = opening.size() > FinishedReplyAnnouncer::kLongestAnnouncement;
    if (cut) {
        opening.truncate(FinishedReplyAnnouncer::kLongestAnnouncement);
        if (const qsizetype lineEnd = opening.lastIndexOf(QLatin1Char('\n')); lineEnd > 0)
            opening.truncate(lineEnd);
    }
    QString plain = MarkdownSpokenText::whole(opening);
    if (cut && !plain.isEmpty())
        plain += QStringLiteral("…");
    return plain;
}

} // namespace

QString FinishedReplyAnnouncer::announcementFor(const QList<ChatMessage>& messages)
{
    QStringList said;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const ChatMessage& message = messages.at(i);
        if (message.isUser())
            break;
        if (message.isHiddenFromTranscript()
            || (message.bubbleType != BubbleType::agent && message.bubbleType != BubbleType::error))
            continue;
        said.prepend(message.text);
    }
    return announcementOf(said);
}

QString FinishedReplyAnnouncer::announcementOf(const QStringList& said)
{
    QStringList plain;
    for (const QString& reply : said) {
        const QString text = finishedReplyOpening(reply);
        if (!text.isEmpty())
            plain << text;
        if (plain.join(QLatin1Char('\n')).size() >= kLongestAnnouncement)
            break;
    }
    return plain.join(QLatin1Char('\n'));
}

void FinishedReplyAnnouncer::sendButtonStateChanged()
{
    if (!m_conversation)
        return;
    const QString previous = m_lastState;
    m_lastState = m_conversation->sendButtonState();
    if (m_lastState == QLatin1String("stop") && previous != m_lastState)
        m_turnFailure.clear();
    // A switch to another conversation ends no reply of its own.
    if (previous != QLatin1String("stop") || m_lastState != QLatin1String("send") || m_conversation->isTransitioning())
        return;
    QString said = announcementFor(m_conversation->messages());
    if (!m_turnFailure.isEmpty() && !said.contains(m_turnFailure))
        said = said.isEmpty() ? m_turnFailure : said + QLatin1Char('\n') + m_turnFailure;
    m_turnFailure.clear();
    m_announcement->announce(said);
}

void FinishedReplyAnnouncer::sendErrorChanged()
{
    if (!m_conversation)
        return;
    // A refusal shows its text, then counts itself at once: that count is the same refusal.
    m_revisionOfToldText = m_conversation->sendErrorRevision() + 1;
    QTimer::singleShot(0, this, [this] { m_revisionOfToldText.reset(); });
    tellFailure();
}

void FinishedReplyAnnouncer::sendErrorRevisionChanged()
{
    // The same text refused again (a second Return on a message too long) is told again.
    if (m_conversation && m_conversation->sendErrorRevision() != m_revisionOfToldText)
        tellFailure();
}

void FinishedReplyAnnouncer::tellFailure()
{
    if (!m_conversation->sendError())
        return;
    const QString failure = m_conversation->sendError()->trimmed();
    // Told with the end of the turn it cut off, after what the turn said.
    if (m_lastState == QLatin1String("stop")) {
        m_turnFailure = failure;
        return;
    }
    // A send refused before any turn began ends none: heard as it shows.
    m_announcement->announce(failure);
}

void FinishedReplyAnnouncer::setTurnRunning(bool running, const std::function<QStringList()>& finishedReplies)
{
    const bool ended = m_turnRunning && !running;
    m_turnRunning = running;
    if (ended && finishedReplies)
        m_announcement->announce(announcementOf(finishedReplies()));
}
