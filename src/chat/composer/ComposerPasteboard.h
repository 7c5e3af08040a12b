#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

// Clipboard and drag helpers the editors use: file references, attachable content, pasted
// images saved as private temporary files, and the MIME type every multipart upload sends.

// An image taken from a pasteboard: its bytes, the file name it is saved under and its type.
struct PastedImage
{
    QByteArray data;
    QString fileName;
    QString mimeType;

    bool operator==(const PastedImage&) const = default;
};


// False when nothing exists at the path or it is a folder, or when it is known to be empty.
bool isNonEmptyRegularFile(const QUrl& fileURL);

// The local file URLs of "text/uri-list" that name existing, non-empty files, in order.
QList<QUrl> pasteboardFileURLs(const QMimeData& pasteboard);
// A plain string, an image, local file URLs (not checked on disk) or non-empty image data of
// an image type.
bool pasteboardHasAttachableContent(const QMimeData& pasteboard);
// True when the payload carries an image (image flavour data or an in-process image).
bool pasteboardHasImage(const QMimeData& pasteboard);
// Non-empty data of a known image type, or of another "image/" type the payload offers.
bool pasteboardHasImageData(const QMimeData& pasteboard);
// The image the payload holds: the first known type in table order (PNG before TIFF before
// JPEG ...), then other image types in the payload's order, then an in-process image as PNG.
std::optional<PastedImage> pasteboardImageData(const QMimeData& pasteboard);
// Writes `data` to a new 0600 file "<prefix>_<UUID>.<extension of fileName, else bin>" in the
// private temporary folder, whole or not at all. The file's URL, or nothing on failure.
std::optional<QUrl> writePasteboardTempFile(const QByteArray& data, const QString& fileName, const QString& prefix);
// The file URLs when there are any; otherwise the image written with writePasteboardTempFile
// (recorded in ComposerTemporaryFiles) as a one-element list; empty when there is no image or
// it cannot be written.
QList<QUrl> pasteboardImageFileURLs(const QMimeData& pasteboard, const QString& prefix);

inline const QString composerPastePrefix = QStringLiteral("kavo_paste");
