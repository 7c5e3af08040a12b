#include "chat/engine/AttachmentKbNudgeTarget.h"

#include "platform/UserDefaults.h"
#include "text/GraphemeText.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype kMinimumReplyLength = 280;
const QLatin1String kAttachmentMarker("/attachment/id/");

QString attachmentIDCandidate(const QUrl& url)
{
    const QString path = url.path();
    const qsizetype marker = path.indexOf(kAttachmentMarker);
    if (marker < 0)
        return {};
    const QStringList pieces = path.mid(marker + kAttachmentMarker.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.value(0);
}

bool hasMarker(const QUrl& url)
{
    return url.path().contains(kAttachmentMarker);
}

} // namespace

const QSet<QString>& kbNudgeReadTools()
{
    static const QSet<QString> tools{QStringLiteral("extract_document_text"), QStringLiteral("read_document")};
    return tools;
}

const QSet<QString>& kbNudgeDigestTools()
{
    static const QSet<QString> tools{QStringLiteral("digest_chat_attachment"), QStringLiteral("digest_corpus")};
    return tools;
}

QString kbNudgeDismissalKey(const QString& threadID, const QString& attachmentID)
{
    return QStringLiteral("kavo_kb_nudge_dismissed_") + threadID + QLatin1Char('_') + attachmentID;
}

bool asksToKeepInKnowledge(const QString& text)
{
    static const QStringList phrases{
        QStringLiteral("remember this"),   QStringLiteral("add to knowledge"),  QStringLiteral("keep forever"),
        QStringLiteral("permanent library"), QStringLiteral("save to knowledge"), QStringLiteral("study this"),
        QStringLiteral("knowledge base"),  QStringLiteral("knowledge library"),
    };
    const QString lower = text.toLower();
    for (const QString& phrase : phrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

QString nudgeImageLabel(const QUrl& url)
{
    static const QRegularExpression bareID(QStringLiteral("^att_\\d+$"));
    const QString name = url.fileName().trimmed();
    if (!name.isEmpty() && !bareID.match(name).hasMatch())
        return name;
    return QStringLiteral("Image");
}

std::optional<StudyAttachmentTarget> nudgeAttachmentTarget(const ChatMessage& message, const QString& threadID)
{
    for (const ChatFileAttachment& file : message.fileAttachments) {
        if (!hasMarker(file.url))
            continue;
        const QString candidate = attachmentIDCandidate(file.url);
        if (candidate.startsWith(QLatin1String("att_")))
            return StudyAttachmentTarget{candidate, file.filename, threadID};
    }
    for (const QUrl& image : message.imageURLs) {
        if (!hasMarker(image))
            continue;
        const QString candidate = attachmentIDCandidate(image);
        if (candidate.startsWith(QLatin1String("att_")))
            return StudyAttachmentTarget{candidate, nudgeImageLabel(image), threadID};
    }
    return std::nullopt;
}

std::optional<StudyAttachmentTarget> attachmentKbNudgeTarget(const QList<ChatMessage>& messages, const QString& threadID,
                                                             bool enabled, const UserDefaults& defaults)
{
    if (!enabled)
        return std::nullopt;
    const QString thread = threadID.trimmed();
    if (thread.isEmpty() || messages.isEmpty())
        return std::nullopt;

    qsizetype anchor = -1;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).isUser() && messages.at(i).bubbleType == BubbleType::user) {
            anchor = i;
            break;
        }
    }
    if (anchor < 0)
        return std::nullopt;
    const ChatMessage& user = messages.at(anchor);
    if (user.fileAttachments.isEmpty() && user.imageURLs.isEmpty())
        return std::nullopt;
    if (asksToKeepInKnowledge(user.text))
        return std::nullopt;

    qsizetype replyLength = 0;
    bool readingToolUsed = false;
    for (qsizetype i = anchor; i < messages.size(); ++i) {
        if (messages.at(i).bubbleType == BubbleType::error)
            return std::nullopt;
    }
    for (qsizetype i = anchor; i < messages.size(); ++i) {
        const ChatMessage& message = messages.at(i);
        if (message.bubbleType == BubbleType::tool) {
            if (message.toolName && kbNudgeDigestTools().contains(*message.toolName))
                return std::nullopt;
            const QString lower = message.text.toLower();
            if (lower.contains(QLatin1String("digest_chat_attachment")) || lower.contains(QLatin1String("digest_corpus")))
                return std::nullopt;
            if (kbNudgeReadTools().contains(message.toolName.value_or(QString())))
                readingToolUsed = true;
        } else if (!message.isUser() && message.bubbleType == BubbleType::agent) {
            replyLength += GraphemeText::count(message.text);
        }
    }
    if (!readingToolUsed && replyLength < kMinimumReplyLength)
        return std::nullopt;

    const std::optional<StudyAttachmentTarget> target = nudgeAttachmentTarget(user, thread);
    if (!target)
        return std::nullopt;
    if (defaults.boolValue(kbNudgeDismissalKey(thread, target->attachmentId), false))
        return std::nullopt;
    return target;
}
