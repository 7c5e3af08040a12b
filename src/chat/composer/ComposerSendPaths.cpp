#include "chat/composer/ComposerSendPaths.h"

#include "chat/engine/NoteCommand.h"

#include <QFileInfo>

namespace ComposerSendPaths {

SplitAttachments splitAttachments(const QList<QUrl>& attachments)
{
    SplitAttachments split;
    for (const QUrl& url : attachments) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            split.folders.append(url);
        else
            split.files.append(url);
    }
    return split;
}

QStringList folderPaths(const QList<QUrl>& folders)
{
    QStringList paths;
    paths.reserve(folders.size());
    for (const QUrl& url : folders)
        paths.append(url.toLocalFile());
    return paths;
}

QString directoryStudyMessage(const QString& text, const QStringList& folderPaths)
{
    if (folderPaths.isEmpty())
        return text;
    QStringList lines;
    lines.reserve(folderPaths.size());
    for (const QString& path : folderPaths)
        lines.append(QStringLiteral("- ") + path);
    const QString block = QStringLiteral("Please study these directory sources using `digest_corpus`, then use what you learn "
                                         "naturally when relevant:\n")
        + lines.join(QLatin1Char('\n'));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return block;
    return trimmed + QStringLiteral("\n\n") + block;
}

QString composerTextAfterFailedSend(const QString& sentText, const QString& currentText)
{
    if (QStringView(currentText).trimmed().isEmpty())
        return sentText;
    return sentText + QStringLiteral("\n\n") + currentText;
}

QString composerTextAfterSent(const QString& sentText, const QString& currentText)
{
    const QString sent = sentText.trimmed();
    if (currentText.trimmed() == sent)
        return QString();
    qsizetype start = 0;
    while (start < currentText.size() && currentText.at(start).isSpace())
        ++start;
    if (sent.isEmpty() || !QStringView(currentText).mid(start).startsWith(sent))
        return currentText;
    // What follows is kept as typed, a space at its end included (the user may be mid-word).
    start += sent.size();
    while (start < currentText.size() && currentText.at(start).isSpace())
        ++start;
    return currentText.mid(start);
}

Decision decide(const Composer& composer)
{
    Decision decision;
    const QString text = composer.inputText.trimmed();
    const bool keepsEditedAttachments = composer.isEditing && composer.lastUserMessageHasAttachments;
    if (text.isEmpty() && composer.attachments.isEmpty() && !keepsEditedAttachments)
        return decision;
    if (composer.sendButtonState == QLatin1String("stop") || composer.sendInFlight)
        return decision;
    if (composer.llmConfigured == std::optional(false)) {
        decision.route = Route::openLLMSettings;
        return decision;
    }

    const SplitAttachments split = splitAttachments(composer.attachments);
    decision.files = split.files;
    decision.folders = split.folders;
    if (const std::optional<QString> note = parseNoteCommand(text)) {
        if (note->isEmpty() && split.files.isEmpty() && split.folders.isEmpty())
            return Decision();
        decision.route = Route::noteCapture;
        decision.text = *note;
        return decision;
    }

    decision.text = directoryStudyMessage(text, folderPaths(split.folders));
    if (composer.isEditing)
        decision.route = Route::editResend;
    else if (!split.files.isEmpty())
        decision.route = Route::attachmentSend;
    else
        decision.route = Route::textSend;
    return decision;
}

} // namespace ComposerSendPaths
