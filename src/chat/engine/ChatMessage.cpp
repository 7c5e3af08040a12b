#include "chat/engine/ChatMessage.h"

#include "text/TranscriptText.h"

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
