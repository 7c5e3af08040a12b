#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The decisions behind the composer's send action: which way a message goes, how attached
// folders become a study request, and how a failed plain send gives its text back. Pure
// functions apart from splitAttachments, which asks the file system.
namespace ComposerSendPaths {

struct SplitAttachments
{
    QList<QUrl> files;
    QList<QUrl> folders;
};

// Directories go to `folders`; everything else, including paths that no longer exist, to
// `files`. Each list keeps the given order.
SplitAttachments splitAttachments(const QList<QUrl>& attachments);

// `text` unchanged without folders; otherwise the trimmed text (when not blank), a blank line
// and the request to study the folders with digest_corpus, one "- path" line per folder.
QString directoryStudyMessage(const QString& text, const QStringList& folderPaths);

// The local paths of folder URLs, in order.
QStringList folderPaths(const QList<QUrl>& folders);

// What the composer holds after a plain send failed: the sent text, then a blank line and
// whatever was typed meanwhile when that is not blank.
QString composerTextAfterFailedSend(const QString& sentText, const QString& currentText);

// What the composer keeps once `sentText` went out (a message, a command, a note): nothing when
// it still holds only that text; what was typed after it when it begins with it; otherwise all
// of it, since the user changed what was sent and none of it may be lost.
QString composerTextAfterSent(const QString& sentText, const QString& currentText);

enum class Route {
    none,             // nothing to send, or sending is not possible now
    openLLMSettings,  // no language model is configured
    noteCapture,      // "/note": saved to the vault
    editResend,       // replaces the last user message
    attachmentSend,   // multipart message with files
    textSend,         // plain text (folders only travel as study lines)
};

// The composer and view-model state the send action reads.
struct Composer
{
    QString inputText;
    QList<QUrl> attachments;
    bool isEditing = false;
    bool lastUserMessageHasAttachments = false;
    QString sendButtonState = QStringLiteral("send");
    bool sendInFlight = false;
    std::optional<bool> llmConfigured = true;
};

struct Decision
{
    Route route = Route::none;
    // The note of a note capture, or the text that is sent.
    QString text;
    QList<QUrl> files;
    QList<QUrl> folders;
};

Decision decide(const Composer& composer);

} // namespace ComposerSendPaths
