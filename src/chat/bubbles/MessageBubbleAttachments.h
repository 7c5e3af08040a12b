#pragma once

#include "chat/engine/ChatFileAttachment.h"
#include "chat/engine/StudyAttachmentTarget.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

// The rows of files and pictures under a message bubble, with the offer to study a user's
// attachment in the knowledge library. The bubble fills one in from its message and callbacks
// each time it builds its rows.
class MessageBubbleAttachments
{
public:
    bool isUser = false;
    QString threadID;
    std::function<void(const StudyAttachmentTarget&)> onStudyAttachment;
    std::function<void(const QUrl&)> onImageTapped;
    // The backend's token now; by default the current supervisor's. Read at each build.
    std::function<QString()> authToken;
    // The backend's base URL now; by default the current supervisor's. The token goes only to
    // attachments on this origin.
    std::function<std::optional<QUrl>()> backendOrigin;

    // The attachment id of a backend attachment URL: the path piece after the first
    // "/attachment/id/" when it begins with "att_".
    static std::optional<QString> attachmentID(const QUrl& url);

    // What "Study in Knowledge…" reports for an attachment, or nothing when it is not offered.
    std::optional<StudyAttachmentTarget> studyTarget(const QUrl& url, const QString& filename) const;
    // The offer as an action (empty when not offered).
    std::function<void()> studyActionForFile(const ChatFileAttachment& attachment) const;
    std::function<void()> studyActionForImage(const QUrl& url) const;

    // One chip per file, in order.
    QWidget* makeFileChipsRow(const QList<ChatFileAttachment>& files, QWidget* parent = nullptr) const;
    // One picture per URL, in order; a click reports the picture, its menu offers the study.
    QWidget* makeImageRow(const QList<QUrl>& imageURLs, QWidget* parent = nullptr) const;
    // The picture's context menu: "Study in Knowledge…" when offered, else no items.
    QMenu* buildImageContextMenu(const QUrl& url, QWidget* parent) const;

    // The token a chip or picture of `url` is given: the current one for the backend's own
    // origin, else none.
    QString tokenFor(const QUrl& url) const;
};

// The file name a picture is studied under: its last path component, trimmed, or
// "Image attachment.png" when that is empty or only a bare attachment id.
QString imageAttachmentFilename(const QUrl& url);
