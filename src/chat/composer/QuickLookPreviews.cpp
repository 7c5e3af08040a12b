#include "chat/composer/QuickLookPreviews.h"

#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/Log.h"
#include "platform/PrivateTemp.h"
#include "text/MessageLinkOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>

#include <list>
#include <memory>

KAVO_LOGGING_CATEGORY(lcQuickLookPreviews, "QuickLookPreviews")

namespace {

constexpr std::chrono::milliseconds kQuickLookDownloadTimeout{120000};

bool quickLookIsUUID(const QString& text)
{
    return !QUuid::fromString(text).isNull() && text.size() == 36;
}

} // namespace

QuickLookPreviews::QuickLookPreviews(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QuickLookPreviews::removeAllPreviewFiles);
}

QuickLookPreviews& QuickLookPreviews::shared()
{
    static QuickLookPreviews* previews = new QuickLookPreviews(QCoreApplication::instance());
    return *previews;
}

ChatAttachmentChipView::Services QuickLookPreviews::chipServices()
{
    ChatAttachmentChipView::Services services;
    services.presentQuickLookPanel = [](const QList<QUrl>& urls) { shared().presentQuickLookPanel(urls); };
    services.presentChatAttachmentQuickLook = [](const QUrl& url, const QString& token, const QString& filename) {
        shared().presentChatAttachmentQuickLook(url, token, filename);
    };
    services.openChatAttachment = [](const QUrl& url, const QString& token, const QString& filename) {
        shared().openChatAttachmentExternally(url, token, filename);
    };
    return services;
}

void QuickLookPreviews::present(const QList<QUrl>& files, const QStringList& titles)
{
    if (onPresent) {
        onPresent(files, titles);
        return;
    }
    if (files.isEmpty() || !m_windowPresenter)
        return;
    m_windowPresenter(files, titles);
}

void QuickLookPreviews::fail(const QString& message)
{
    if (onFailure) {
        onFailure(message);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kavo"), message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void QuickLookPreviews::removeFiles(QList<QUrl>& files)
{
    for (const QUrl& file : std::as_const(files))
        QFile::remove(file.toLocalFile());
    files.clear();
}

QuickLookPreviews::~QuickLookPreviews() = default;

void QuickLookPreviews::removeAllPreviewFiles()
{
    removeFiles(m_chatFiles);
    removeFiles(m_vaultFiles);
}

void QuickLookPreviews::presentQuickLookPanel(const QList<QUrl>& urls)
{
    QList<QUrl> existing;
    QStringList titles;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
            existing.append(url);
            titles.append(url.fileName());
        }
    }
    if (!existing.isEmpty())
        present(existing, titles);
}

QString QuickLookPreviews::chatPreviewExtension(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? filename.mid(dot + 1) : QString();
    return extension.isEmpty() || extension.contains(u'/') ? QStringLiteral("bin") : extension;
}

QString QuickLookPreviews::chatPreviewStem(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(u'.');
    QString stem = dot >= 0 ? filename.left(dot) : filename;
    const qsizetype slash = stem.lastIndexOf(u'/');
    if (slash >= 0)
        stem = stem.mid(slash + 1);
    stem.replace(u'/', u'-');
    stem.replace(u':', u'-');
    return stem;
}

std::optional<QString> QuickLookPreviews::sanitizedPreviewFileName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    QString cleaned = *name;
    cleaned.replace(u'/', u'-');
    cleaned.replace(u':', u'-');
    cleaned.replace(u'\n', u' ');
    cleaned.replace(u'\r', u' ');
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned.left(120);
}

QString QuickLookPreviews::previewFileExtension(const std::optional<QString>& responseMime, const std::optional<QString>& requestMime,
                                                const std::optional<QString>& sanitizedName)
{
    const QMimeDatabase database;
    for (const std::optional<QString>& candidate : {responseMime, requestMime}) {
        if (!candidate || candidate->isEmpty())
            continue;
        const QMimeType type = database.mimeTypeForName(candidate->section(u';', 0, 0).trimmed());
        if (type.isValid() && !type.preferredSuffix().isEmpty())
            return type.preferredSuffix();
    }
    if (sanitizedName) {
        const QString suffix = QFileInfo(*sanitizedName).suffix();
        if (!suffix.isEmpty())
            return suffix;
    }
    return QStringLiteral("bin");
}

QCoro::Task<QuickLookPreviews::Download> QuickLookPreviews::downloadToPrivateFile(CancelToken token, QUrl url, QString authToken,
                                                                                    QString prefix, QString stem, QString extension,
                                                                                    std::optional<qint64> maxBytes,
                                                                                    std::optional<QString>* responseMime,
                                                                                    std::optional<QUrl> origin)
{
    Download result;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The token goes to the backend's own origin only, never to another host or port.
    bool ownOrigin = isLocalBackendURL(url);
    if (origin)
        ownOrigin = isLocalBackendURL(url, origin);
    if (!authToken.isEmpty() && ownOrigin)
        request.setRawHeader("X-Auth-Token", authToken.toUtf8());
    std::unique_ptr<QTemporaryFile> file = PrivateTemp::createFile(prefix + stem + u'-', u'.' + extension);
    if (!file || !file->open()) {
        result.error = QStringLiteral("Could not create a file for the preview.");
        co_return result;
    }
    file->setAutoRemove(true); // a cancelled or failed download leaves nothing behind
    const QString path = file->fileName();
    qint64 written = 0;
    bool tooLarge = false;
    ScopedReply reply(sharedLoopbackSession()->get(request));
    QNetworkReply* raw = reply.get();
    QTemporaryFile* sink = file.get();
    // The body streams to disk as it arrives; it is never held whole in memory.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, sink, &written, &tooLarge, maxBytes] {
        const QByteArray chunk = raw->readAll();
        written += chunk.size();
        if (maxBytes && written > *maxBytes) {
            tooLarge = true;
            raw->abort();
            return;
        }
        sink->write(chunk);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, &QNetworkReply::abort);
    deadline.start(kQuickLookDownloadTimeout);
    co_await token.reply(raw);
    if (!tooLarge && raw->bytesAvailable() > 0) {
        const QByteArray rest = raw->readAll();
        written += rest.size();
        if (maxBytes && written > *maxBytes)
            tooLarge = true;
        else
            sink->write(rest);
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (responseMime) {
        const QString mime = raw->header(QNetworkRequest::ContentTypeHeader).toString();
        if (!mime.isEmpty())
            *responseMime = mime;
    }
    file->close();
    if (tooLarge) {
        file->remove();
        result.error = QStringLiteral("The attachment is too large to preview (over 500 MB).");
        co_return result;
    }
    if (status < 200 || status > 299) {
        file->remove();
        result.error = QStringLiteral("The attachment could not be downloaded.");
        co_return result;
    }
    if (written <= 0) {
        file->remove();
        result.error = QStringLiteral("The attachment is empty.");
        co_return result;
    }
    file->setAutoRemove(false);
    result.file = QUrl::fromLocalFile(path);
    co_return result;
}

void QuickLookPreviews::presentChatAttachmentQuickLook(const QUrl& url, const QString& authToken, const QString& filename)
{
    m_chatTask.start([this, url, authToken, filename](CancelToken token) -> QCoro::Task<> {
        const QString stem = chatPreviewStem(filename);
        const QString extension = chatPreviewExtension(filename);
        const std::optional<qint64> limit = kMaxChatAttachmentBytes;
        const Download download = co_await token.task(
            downloadToPrivateFile(token, url, authToken, QStringLiteral("kavo-chat-ql-"), stem, extension, limit));
        if (!download.file) {
            fail(download.error);
            co_return;
        }
        removeFiles(m_chatFiles);
        m_chatFiles = {*download.file};
        present({*download.file}, {download.file->fileName()});
    });
}

void QuickLookPreviews::openChatAttachmentExternally(const QUrl& url, const QString& authToken, const QString& filename)
{
    m_openTasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    m_openTasks.push_back(std::make_unique<OwnedTask>());
    m_openTasks.back()->start([this, url, authToken, filename](CancelToken token) -> QCoro::Task<> {
        const QString stem = chatPreviewStem(filename);
        const QString extension = chatPreviewExtension(filename);
        const std::optional<qint64> limit = kMaxChatAttachmentBytes;
        const Download download = co_await token.task(
            downloadToPrivateFile(token, url, authToken, QStringLiteral("kavo-chat-ql-"), stem, extension, limit));
        if (!download.file) {
            fail(download.error);
            co_return;
        }
        // Never runs what it downloaded: executables, scripts and desktop entries are only shown.
        MessageLinkOpener::open(*download.file);
    });
}

void QuickLookPreviews::presentVaultAttachmentQuickLook(const std::optional<QUrl>& baseURL,
                                                        std::function<void(const std::optional<QString>&)> onStatus,
                                                        const QList<VaultRequest>& requests, const QString& authToken)
{
    m_vaultTask.cancel();
    removeFiles(m_vaultFiles);
    if (!baseURL) {
        if (onStatus)
            onStatus(QStringLiteral("Backend is not ready."));
        return;
    }
    QList<VaultRequest> kept;
    for (const VaultRequest& request : requests) {
        if (quickLookIsUUID(request.id) || isSafePathID(request.id))
            kept.append(request);
    }
    if (kept.isEmpty())
        return;
    if (onStatus)
        onStatus(QStringLiteral("Loading preview\u2026"));
    const QUrl base = *baseURL;
    m_vaultTask.start([this, base, onStatus, kept, authToken](CancelToken token) -> QCoro::Task<> {
        QList<QUrl> files;
        QStringList titles;
        for (const VaultRequest& request : kept) {
            const QUrl url = appendingPathSegment(appendingPathSegments(base, QStringLiteral("vault/attachments")),
                                                  pathIDOrInvalid(request.id));
            const std::optional<QString> name = sanitizedPreviewFileName(request.displayName);
            std::optional<QString> stem;
            if (name)
                stem = sanitizedPreviewFileName(QFileInfo(QFileInfo(*name).completeBaseName()).fileName());
            QString stemText = QStringLiteral("vault-") + request.id.left(8);
            if (stem)
                stemText = *stem;
            std::optional<QString> responseMime;
            std::optional<QString> requestMime;
            if (!request.mimeType.isEmpty())
                requestMime = request.mimeType;
            // The extension is known only once the reply names its type: download first, then rename.
            const std::optional<qint64> unlimited;
            const std::optional<QUrl> origin = base;
            const Download download = co_await token.task(downloadToPrivateFile(
                token, url, authToken, QStringLiteral("kavo-ql-"), stemText, QStringLiteral("part"), unlimited, &responseMime, origin));
            if (!download.file) {
                removeFiles(files);
                if (onStatus)
                    onStatus(QStringLiteral("Could not load vault attachment."));
                fail(download.error);
                co_return;
            }
            const QString extension = previewFileExtension(responseMime, requestMime, name);
            QString finalPath = download.file->toLocalFile();
            finalPath.chop(4);
            finalPath += extension;
            if (!QFile::rename(download.file->toLocalFile(), finalPath))
                finalPath = download.file->toLocalFile();
            files.append(QUrl::fromLocalFile(finalPath));
            titles.append(request.displayName);
        }
        m_vaultFiles = files;
        if (onStatus)
            onStatus(std::nullopt);
        present(files, titles);
    });
}
