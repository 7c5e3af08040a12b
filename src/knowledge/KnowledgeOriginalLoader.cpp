#include "knowledge/KnowledgeOriginalLoader.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/PdfPlugin.h"
#include "platform/Sha256HexDigits.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace KnowledgeOriginalKinds {

KnowledgeOriginalKind forFileExtension(const QString& extension)
{
    static const QStringList images{"png", "jpg", "jpeg", "webp", "tif", "tiff", "heic"};
    const QString lowered = extension.toLower();
    if (images.contains(lowered))
        return KnowledgeOriginalKind::image;
    if (lowered == u"pdf")
        return KnowledgeOriginalKind::pdf;
    return KnowledgeOriginalKind::file;
}

QString rawValue(KnowledgeOriginalKind kind)
{
    switch (kind) {
    case KnowledgeOriginalKind::pdf:
        return QStringLiteral("pdf");
    case KnowledgeOriginalKind::image:
        return QStringLiteral("image");
    case KnowledgeOriginalKind::file:
        return QStringLiteral("file");
    case KnowledgeOriginalKind::none:
        break;
    }
    return QStringLiteral("none");
}

} // namespace KnowledgeOriginalKinds

namespace KnowledgeOriginalFailures {

QString message(KnowledgeOriginalFailure failure)
{
    switch (failure) {
    case KnowledgeOriginalFailure::missing:
        return QCoreApplication::translate("KnowledgeOriginal", "No original file is stored for this document.");
    case KnowledgeOriginalFailure::changed:
        return QCoreApplication::translate("KnowledgeOriginal", "This document changed since Kavo read it.");
    case KnowledgeOriginalFailure::locked:
        return QCoreApplication::translate("KnowledgeOriginal", "This PDF is password-protected.");
    case KnowledgeOriginalFailure::unreadable:
        return QCoreApplication::translate("KnowledgeOriginal", "Couldn't open this file.");
    case KnowledgeOriginalFailure::none:
        break;
    }
    return QString();
}

} // namespace KnowledgeOriginalFailures

KnowledgeOriginalLoader::KnowledgeOriginalLoader(QObject* parent)
    : QObject(parent)
{
}

KnowledgeOriginalLoader::~KnowledgeOriginalLoader() = default;

void KnowledgeOriginalLoader::prepare(quint64 requestID)
{
    clearShown();
    m_requestID = requestID;
    emit changed();
}

void KnowledgeOriginalLoader::reset()
{
    ++m_requestID;
    m_isLoading = false;
    clearShown();
    emit changed();
}

void KnowledgeOriginalLoader::clearShown()
{
    m_pdfDocument.reset();
    m_pdfBytes.reset();
    m_image = QImage();
    m_previewURL.reset();
    m_kind = KnowledgeOriginalKind::none;
    m_failure = KnowledgeOriginalFailure::none;
    m_etag.clear();
}

void KnowledgeOriginalLoader::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit changed();
}

void KnowledgeOriginalLoader::setFailure(KnowledgeOriginalFailure failure)
{
    if (m_failure == failure)
        return;
    m_failure = failure;
    emit changed();
}

void KnowledgeOriginalLoader::applyFile(const QUrl& fileURL, quint64 requestID, bool keepFailure,
                                        const std::optional<QByteArray>& bytes)
{
    if (!isCurrent(requestID))
        return;
    const QString path = fileURL.toLocalFile();
    const bool exists = QFileInfo(path).isFile();
    const bool haveBytes = bytes && !bytes->isEmpty();
    m_kind = KnowledgeOriginalKinds::forFileExtension(QFileInfo(path).suffix());
    m_previewURL = fileURL;
    switch (m_kind) {
    case KnowledgeOriginalKind::file:
        m_pdfDocument.reset();
        m_pdfBytes.reset();
        m_image = QImage();
        if (!exists)
            m_failure = KnowledgeOriginalFailure::unreadable;
        break;
    case KnowledgeOriginalKind::image: {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull() && haveBytes)
            image = QImage::fromData(*bytes);
        m_image = image;
        if (image.isNull())
            m_failure = KnowledgeOriginalFailure::unreadable;
        break;
    }
    case KnowledgeOriginalKind::pdf: {
        auto document = std::unique_ptr<PdfDocument>(PdfPlugin::makeDocument());
        std::unique_ptr<QBuffer> buffer;
        PdfDocument::Error error = PdfDocument::Error::FileNotFound;
        if (exists)
            error = document->load(path);
        if (error != PdfDocument::Error::None && error != PdfDocument::Error::IncorrectPassword && haveBytes) {
            buffer = std::make_unique<QBuffer>();
            buffer->setData(*bytes);
            buffer->open(QIODevice::ReadOnly);
            document = std::unique_ptr<PdfDocument>(PdfPlugin::makeDocument());
            document->load(buffer.get());
            error = document->error();
        }
        if (error == PdfDocument::Error::IncorrectPassword) {
            m_failure = KnowledgeOriginalFailure::locked;
            m_pdfDocument.reset();
            m_pdfBytes.reset();
        } else if (error != PdfDocument::Error::None || document->pageCount() <= 0) {
            m_failure = KnowledgeOriginalFailure::unreadable;
        } else {
            m_pdfDocument = std::move(document);
            m_pdfBytes = std::move(buffer);
            if (!keepFailure)
                m_failure = KnowledgeOriginalFailure::none;
        }
        break;
    }
    case KnowledgeOriginalKind::none:
        break;
    }
    emit changed();
}

QCoro::Task<> KnowledgeOriginalLoader::load(CancelToken token, BackendEndpointRef backend, QString folderSlug,
                                            QString sourceSlug, QString expectedDigest)
{
    const quint64 id = m_requestID + 1;
    prepare(id);
    if (folderSlug.trimmed().isEmpty() || sourceSlug.trimmed().isEmpty()) {
        setFailure(KnowledgeOriginalFailure::missing);
        setLoading(false);
        co_return;
    }
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection || !connection->backend || endpointAuthToken(connection->backend).isEmpty()) {
        setFailure(KnowledgeOriginalFailure::unreadable);
        setLoading(false);
        co_return;
    }
    setLoading(true);
    // Both ids pass the shared path-id rule, each as one segment.
    QUrl url = loopbackNormalizedURL(connection->baseURL);
    const QStringList segments{QStringLiteral("knowledge"), pathIDOrInvalid(folderSlug), QStringLiteral("source"),
                               pathIDOrInvalid(sourceSlug), QStringLiteral("original")};
    for (const QString& segment : segments)
        url = appendingPathSegment(url, segment);

    if (const std::optional<QUrl> cached = cachedOriginalURL(expectedDigest)) {
        applyFile(*cached, id, false);
        if (!isCurrent(id))
            co_return;
        if (m_failure == KnowledgeOriginalFailure::none || m_failure == KnowledgeOriginalFailure::changed
            || m_failure == KnowledgeOriginalFailure::locked) {
            setLoading(false);
            co_return;
        }
        QFile::remove(cached->toLocalFile());
        setFailure(KnowledgeOriginalFailure::none);
    }

    BackendRequest request = makeBackendRequest(*connection, url);
    request.timeout = kOriginalTimeout;
    const std::optional<QUrl> stillCached = cachedOriginalURL(expectedDigest);
    const QString trimmedDigest = expectedDigest.trimmed();
    // Only a real digest (64 lower-case hex digits) goes into the conditional header.
    const bool conditional = stillCached.has_value() && normalizedDigest(trimmedDigest) == trimmedDigest;
    if (conditional)
        request.ifNoneMatch = '"' + trimmedDigest.toLatin1() + '"';
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    if (!reply.status) {
        if (isCurrent(id)) {
            setFailure(KnowledgeOriginalFailure::unreadable);
            setLoading(false);
        }
        co_return;
    }
    if (!isCurrent(id))
        co_return;
    if (*reply.status == 404) {
        setFailure(KnowledgeOriginalFailure::missing);
        setLoading(false);
        co_return;
    }
    if (*reply.status == 304 && !conditional) {
        BackendRequest plain = request;
        plain.ifNoneMatch.reset();
        const BackendReply again = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), plain));
        if (!isCurrent(id))
            co_return;
        if (!again.status) {
            setFailure(KnowledgeOriginalFailure::unreadable);
        } else {
            co_await storeDownload(token, again.data.value_or(QByteArray()), *again.status,
                                   again.etag.value_or(QByteArray()), again.contentType.value_or(QByteArray()),
                                   expectedDigest, id);
        }
        if (isCurrent(id))
            setLoading(false);
        co_return;
    }
    if (*reply.status == 304) {
        if (const std::optional<QUrl> cached = cachedOriginalURL(expectedDigest)) {
            applyFile(*cached, id, false);
            setLoading(false);
            co_return;
        }
    }
    co_await storeDownload(token, reply.data.value_or(QByteArray()), *reply.status, reply.etag.value_or(QByteArray()),
                           reply.contentType.value_or(QByteArray()), expectedDigest, id);
    if (isCurrent(id))
        setLoading(false);
}

QCoro::Task<> KnowledgeOriginalLoader::storeDownload(CancelToken token, QByteArray bytes, int status,
                                                    QByteArray etagHeader, QByteArray contentType,
                                                    QString expectedDigest, quint64 requestID)
{
    if (!isCurrent(requestID))
        co_return;
    if (status < 200 || status > 299 || bytes.isEmpty()) {
        setFailure(KnowledgeOriginalFailure::unreadable);
        co_return;
    }
    QString tag = QString::fromLatin1(etagHeader);
    while (tag.startsWith(u'"'))
        tag.remove(0, 1);
    while (tag.endsWith(u'"'))
        tag.chop(1);
    m_etag = tag;
    const QString extension = fileExtension(QString::fromLatin1(contentType), QStringLiteral("bin"));
    const bool digestGiven = !expectedDigest.trimmed().isEmpty();
    const QString name = digestGiven ? expectedDigest : tag;
    // Hashing and writing a large download (with the save's sync to disk) would hold the GUI
    // thread, so both run on a worker.
    QFuture<StoredOriginal> storing = QtConcurrent::run([bytes, name, digestGiven, extension] {
        // Stored under its digest only when the bytes have that digest; a catalog digest that
        // does not match means the document changed since it was read.
        const QString actual =
            sha256HexDigits(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)).join(QString());
        StoredOriginal stored;
        QString kept = name;
        if (const std::optional<QString> digest = normalizedDigest(name); !digest || *digest != actual) {
            stored.changed = digest && digestGiven;
            kept.clear();
        }
        stored.url = writeCachedOriginal(bytes, kept, extension);
        return stored;
    });
    const StoredOriginal stored = co_await token.future(std::move(storing));
    if (!isCurrent(requestID))
        co_return;
    if (stored.changed)
        m_failure = KnowledgeOriginalFailure::changed;
    applyFile(stored.url, requestID, m_failure == KnowledgeOriginalFailure::changed, bytes);
}
