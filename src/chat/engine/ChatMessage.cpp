#include "chat/engine/ChatMessage.h"

#include "text/TranscriptText.h"

#include <QCoreApplication>

ChatMessage::ChatMessage(QString text, bool isUser, BubbleType bubbleType, QString timestamp)
    : text(std::move(text))
    , bubbleType(bubbleType)
    , timestamp(std::move(timestamp))
    , m_id(QUuid::createUuid())
    , m_isUser(isUser)
{
}

ChatMessage ChatMessage::adoptingID(const ChatMessage& other) const
{
    ChatMessage copy(*this);
    copy.m_id = other.m_id;
    return copy;
}

namespace {
const QLatin1String kNotAuthoritative("recorded, not authoritative");
} // namespace

bool ChatMessage::isCutOffReply() const
{
    return !m_isUser && bubbleType == BubbleType::agent && kind
           && (*kind == QLatin1String(kInterruptedReplyKind) || *kind == QLatin1String(kDismissedInterruptedReplyKind));
}

QString ChatMessage::cutOffReplyText()
{
    return QCoreApplication::translate("ChatMessage", "Cut off: this reply stopped before it was finished.");
}

QString ChatMessage::unreadStreamLinesText(int lines)
{
    if (lines == 1)
        return QCoreApplication::translate("ChatMessage", "Part of this reply may be missing: one line of it could not be read.");
    return QCoreApplication::translate("ChatMessage", "Part of this reply may be missing: %1 lines of it could not be read.")
        .arg(lines);
}

bool ChatMessage::isHiddenFromTranscript() const
{
    const QString kindWord = kind.value_or(QString()).trimmed().toLower();
    if (kindWord == QLatin1String("idle_continuity") || kindWord == QLatin1String("idle_skip"))
        return true;
    if (m_isUser && bubbleType == BubbleType::user) {
        const QString lower = text.toLower();
        return lower.contains(kNotAuthoritative) && !lower.contains(QLatin1String("council could not be convened."))
            && !lower.contains(QLatin1String("council could not complete"));
    }
    if (!m_isUser && (bubbleType == BubbleType::agent || bubbleType == BubbleType::system))
        return isIdleSkipOnlyText(text);
    return false;
}

QString ChatMessage::displayTextFilteringNoise(const QString& text)
{
    QStringList kept;
    for (const QString& line : splitTranscriptLines(text)) {
        if (!line.trimmed().toLower().contains(kNotAuthoritative))
            kept.append(line);
    }
    return kept.join(u'\n').trimmed();
}
