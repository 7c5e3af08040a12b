#pragma once

#include "chat/engine/ChatFileAttachment.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

// Attachments of a message read from a loosely shaped stream event or history row.

// "image_urls": only when every entry is a string; each kept when safeInlineImageURL accepts it.
QList<QUrl> parseImageURLs(const QJsonObject& payload);

// "file_attachments": only when every entry is an object; an entry needs a non-blank
// "filename" (kept trimmed) and a "url" with a scheme; http/https only on the local host.
QList<ChatFileAttachment> parseFileAttachments(const QJsonObject& payload);

// Whether two lists name the same files, in any order (duplicates count).
bool imageURLsMatch(const QList<QUrl>& lhs, const QList<QUrl>& rhs);
bool fileAttachmentsMatch(const QList<ChatFileAttachment>& lhs, const QList<ChatFileAttachment>& rhs);

// True when the trimmed text is a UUID in its hyphenated 36-character form (either case).
bool isUUIDString(const QString& text);
