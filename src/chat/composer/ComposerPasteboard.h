#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QMimeData;

// Clipboard and drag helpers the composer uses: file references, attachable content and pasted
// images saved as private temporary files.

// The local file URLs of "text/uri-list", in order.
QList<QUrl> pasteboardFileURLs(const QMimeData& pasteboard);
// A plain string, an image, file URLs or non-empty image data of a known image type.
bool pasteboardHasAttachableContent(const QMimeData& pasteboard);
// True when the payload carries an image (image flavour data or an in-process image).
bool pasteboardHasImage(const QMimeData& pasteboard);
// The file URLs when there are any; otherwise the first image written to a new 0600 file
// "<prefix>_<uuid>.<ext>" in the private temporary folder (recorded in ComposerTemporaryFiles),
// as a one-element list; empty when there is no image or it cannot be written.
QList<QUrl> pasteboardImageFileURLs(const QMimeData& pasteboard, const QString& prefix);

inline const QString composerPastePrefix = QStringLiteral("kavo_paste");
