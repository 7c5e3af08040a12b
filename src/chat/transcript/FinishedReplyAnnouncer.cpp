#include "chat/transcript/FinishedReplyAnnouncer.h"

#include "chat/engine/ChatViewState.h"
#include "platform/AccessibleAnnouncement.h"

#include <QTextDocument>
#include <QWidget>

FinishedReplyAnnouncer::FinishedReplyAnnouncer(ChatViewState* conversation, QWidget* transcript)
    : QObject(transcript)
    , m_conversation(conversation)
    , m_announcement(new AccessibleAnnouncement(transcript))
    , m_lastState(conversation ? conversation->sendButtonState() : QString())
{
    if (conversation)
        connect(conversation, &ChatViewState::sendButtonStateChanged, this, &FinishedReplyAnnouncer::sendButtonStateChanged);
}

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
        QTextDocument document;
        document.setMarkdown(message.text);
        const QString plain = document.toPlainText().trimmed();
        if (!plain.isEmpty())
            said.prepend(plain);
    }
    return said.join(QLatin1Char('\n'));
}

void FinishedReplyAnnouncer::sendButtonStateChanged()
{
    if (!m_conversation)
        return;
    const QString previous = m_lastState;
    m_lastState = m_conversation->sendButtonState();
    if (previous != QLatin1String("stop") || m_lastState != QLatin1String("send"))
        return;
    m_announcement->announce(announcementFor(m_conversation->messages()));
}
