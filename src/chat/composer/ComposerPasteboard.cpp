#include "chat/composer/ComposerPasteboard.h"

#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/PasteboardLinkSources.h"
#include "platform/Log.h"
#include "platform/PrivateTemp.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>

KAVO_LOGGING_CATEGORY(lcComposerPasteboard, "ComposerPasteboard")

namespace {

// One row of the pasted-image table: the clipboard types it accepts (the first is its own MIME
// type; the others are names other desktops use for it) and the file name its data gets.
struct PastedImageTypeRow
{
    std::array<const char*, 2> mimeTypes;
    const char* fileName;
};

const std::array<PastedImageTypeRow, 9>& pastedImageTypeTable()
{
    static const std::array<PastedImageTypeRow, 9> table{{
        {{"image/png", nullptr}, "pasted-image.png"},
        {{"image/tiff", nullptr}, "pasted-image.tiff"},
        {{"image/jpeg", "image/jpg"}, "pasted-image.jpg"},
        {{"image/heic", nullptr}, "pasted-image.heic"},
        {{"image/heif", nullptr}, "pasted-image.heif"},
        {{"image/gif", nullptr}, "pasted-image.gif"},
        {{"image/webp", nullptr}, "pasted-image.webp"},
        {{"image/bmp", "image/x-bmp"}, "pasted-image.bmp"},
        {{"image/x-icon", "image/vnd.microsoft.icon"}, "pasted-image.ico"},
    }};
    return table;
}

bool isPastedImageTableType(const QString& mime)
{
    for (const PastedImageTypeRow& row : pastedImageTypeTable()) {
        for (const char* type : row.mimeTypes) {
            if (type && mime == QLatin1String(type))
                return true;
        }
    }
    return false;
}

// The first table row with non-empty data: the data and the row.
std::optional<PastedImage> pastedImageFromTable(const QMimeData& pasteboard)
{
    for (const PastedImageTypeRow& row : pastedImageTypeTable()) {
        for (const char* type : row.mimeTypes) {
            if (!type || !pasteboard.hasFormat(QLatin1String(type)))
                continue;
            const QByteArray data = pasteboard.data(QLatin1String(type));
            if (!data.isEmpty())
                return PastedImage{data, QString::fromLatin1(row.fileName), QString::fromLatin1(row.mimeTypes[0])};
        }
    }
    return std::nullopt;
}

// An image type outside the table, in the payload's own order.
std::optional<PastedImage> pastedImageOfOtherType(const QMimeData& pasteboard)
{
    QSet<QString> seen;
    const QMimeDatabase database;
    for (const QString& format : pasteboard.formats()) {
        if (isPastedImageTableType(format) || seen.contains(format))
            continue;
        seen.insert(format);
        const QMimeType type = database.mimeTypeForName(format);
        const bool isImage = format.startsWith(QLatin1String("image/")) || (type.isValid() && type.inherits(QStringLiteral("image/x-generic")));
        if (!isImage)
            continue;
        const QByteArray data = pasteboard.data(format);
        if (data.isEmpty())
            continue;
        const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
        const QString name = QStringLiteral("pasted-image.") + (suffix.isEmpty() ? QStringLiteral("img") : suffix);
        const QString mime = type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
        return PastedImage{data, name, mime};
    }
    return std::nullopt;
}

// An image put on the clipboard by this process as an image object, as PNG.
std::optional<PastedImage> pastedImageObject(const QMimeData& pasteboard)
{
    if (!pasteboard.hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(pasteboard.imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return PastedImage{png, QStringLiteral("pasted-image.png"), QStringLiteral("image/png")};
}

} // namespace

bool isNonEmptyRegularFile(const QUrl& fileURL)
{
    const QFileInfo info(fileURL.toLocalFile());
    if (!info.exists() || info.isDir())
        return false;
    return info.size() > 0;
}

QList<QUrl> pasteboardFileURLs(const QMimeData& pasteboard)
{
    QList<QUrl> files;
    for (const QUrl& url : pasteboard.urls()) {
        if (url.isLocalFile() && isNonEmptyRegularFile(url))
            files.append(url);
    }
    return files;
}

bool pasteboardHasImage(const QMimeData& pasteboard)
{
    return pasteboard.hasImage() || pasteboardHasImageData(pasteboard);
}

bool pasteboardHasImageData(const QMimeData& pasteboard)
{
    return pastedImageFromTable(pasteboard).has_value() || pastedImageOfOtherType(pasteboard).has_value();
}

bool pasteboardHasLocalFileURL(const QMimeData& pasteboard)
{
    const QList<QUrl> urls = pasteboard.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool pasteboardHasAttachableContent(const QMimeData& pasteboard)
{
    return pasteboardPlainText(pasteboard).has_value() || pasteboard.hasImage() || pasteboardHasLocalFileURL(pasteboard)
           || pasteboardHasImageData(pasteboard);
}

std::optional<PastedImage> pasteboardImageData(const QMimeData& pasteboard)
{
    if (std::optional<PastedImage> image = pastedImageFromTable(pasteboard))
        return image;
    if (std::optional<PastedImage> image = pastedImageOfOtherType(pasteboard))
        return image;
    return pastedImageObject(pasteboard);
}

std::optional<QUrl> writePasteboardTempFile(const QByteArray& data, const QString& fileName, const QString& prefix)
{
    const QString directory = PrivateTemp::directory();
    if (directory.isEmpty())
        return std::nullopt;
    const QString suffix = QFileInfo(fileName).suffix();
    const QString extension = suffix.isEmpty() ? QStringLiteral("bin") : suffix;
    const QString path = directory + QLatin1Char('/') + prefix + QLatin1Char('_')
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
    // Written whole under a ".part" name, then renamed, so a half-written image never has the final name.
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcComposerPasteboard) << "cannot create pasted image file" << file.errorString();
        return std::nullopt;
    }
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    if (!written || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        qCWarning(lcComposerPasteboard) << "cannot write pasted image file";
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

QList<QUrl> pasteboardImageFileURLs(const QMimeData& pasteboard, const QString& prefix)
{
    const QList<QUrl> files = pasteboardFileURLs(pasteboard);
    if (!files.isEmpty())
        return files;
    const std::optional<PastedImage> image = pasteboardImageData(pasteboard);
    if (!image)
        return {};
    const std::optional<QUrl> written = writePasteboardTempFile(image->data, image->fileName, prefix);
    if (!written)
        return {};
    ComposerTemporaryFiles::shared().record(written->toLocalFile());
    return {*written};
}
