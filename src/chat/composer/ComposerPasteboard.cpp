#include "chat/composer/ComposerPasteboard.h"

#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/PasteboardLinkSources.h"
#include "platform/Log.h"
#include "platform/PrivateTemp.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUuid>

#include <array>
#include <utility>

KAVO_LOGGING_CATEGORY(lcComposerPasteboard, "ComposerPasteboard")

namespace {

// Image flavours in the order they are tried, with the extension the saved file gets.
const std::array<std::pair<const char*, const char*>, 11>& imageFlavours()
{
    static const std::array<std::pair<const char*, const char*>, 11> flavours{{
        {"image/png", "png"},
        {"image/tiff", "tiff"},
        {"image/jpeg", "jpeg"},
        {"image/heic", "heic"},
        {"image/heif", "heif"},
        {"image/gif", "gif"},
        {"image/webp", "webp"},
        {"image/bmp", "bmp"},
        {"image/x-bmp", "bmp"},
        {"image/x-icon", "ico"},
        {"image/vnd.microsoft.icon", "ico"},
    }};
    return flavours;
}

// The first image as bytes and extension.
std::optional<std::pair<QByteArray, QString>> firstImage(const QMimeData& pasteboard)
{
    for (const auto& [type, extension] : imageFlavours()) {
        const QString mime = QString::fromLatin1(type);
        if (!pasteboard.hasFormat(mime))
            continue;
        const QByteArray data = pasteboard.data(mime);
        if (!data.isEmpty())
            return std::make_pair(data, QString::fromLatin1(extension));
    }
    // An image put on the clipboard by this process as an image object.
    if (pasteboard.hasImage()) {
        const QImage image = qvariant_cast<QImage>(pasteboard.imageData());
        if (!image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (image.save(&buffer, "PNG") && !png.isEmpty())
                return std::make_pair(png, QStringLiteral("png"));
        }
    }
    return std::nullopt;
}

// Written whole under a ".part" name, then renamed, so a half-written image never has the final name.
std::optional<QString> writePrivateFile(const QString& name, const QByteArray& data)
{
    const QString directory = PrivateTemp::directory();
    if (directory.isEmpty())
        return std::nullopt;
    const QString path = directory + "/" + name;
    const QString partial = path + ".part";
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
    return path;
}

} // namespace

QList<QUrl> pasteboardFileURLs(const QMimeData& pasteboard)
{
    QList<QUrl> files;
    for (const QUrl& url : pasteboard.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

bool pasteboardHasImage(const QMimeData& pasteboard)
{
    if (pasteboard.hasImage())
        return true;
    for (const auto& [type, extension] : imageFlavours()) {
        Q_UNUSED(extension);
        const QString mime = QString::fromLatin1(type);
        if (pasteboard.hasFormat(mime) && !pasteboard.data(mime).isEmpty())
            return true;
    }
    return false;
}

bool pasteboardHasAttachableContent(const QMimeData& pasteboard)
{
    return pasteboardPlainText(pasteboard).has_value() || pasteboardHasImage(pasteboard) || !pasteboardFileURLs(pasteboard).isEmpty();
}

QList<QUrl> pasteboardImageFileURLs(const QMimeData& pasteboard, const QString& prefix)
{
    const QList<QUrl> files = pasteboardFileURLs(pasteboard);
    if (!files.isEmpty())
        return files;
    const auto image = firstImage(pasteboard);
    if (!image)
        return {};
    const QString extension = image->second.isEmpty() ? QStringLiteral("bin") : image->second;
    const QString name = prefix + "_" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + "." + extension;
    const std::optional<QString> path = writePrivateFile(name, image->first);
    if (!path)
        return {};
    ComposerTemporaryFiles::shared().record(*path);
    return {QUrl::fromLocalFile(*path)};
}
