#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class BackendEndpoint;
class QBuffer;
class PdfDocument;

// How an opened original is shown.
enum class KnowledgeOriginalKind { none, pdf, image, file };

// Why an original cannot be shown.
enum class KnowledgeOriginalFailure { none, missing, changed, locked, unreadable };

namespace KnowledgeOriginalKinds {
// "pdf", the image extensions, else a file for the preview; by the lower-cased extension.
KnowledgeOriginalKind forFileExtension(const QString& extension);
QString rawValue(KnowledgeOriginalKind kind);
} // namespace KnowledgeOriginalKinds

namespace KnowledgeOriginalFailures {
// The user text of a failure; empty for none.
QString message(KnowledgeOriginalFailure failure);
} // namespace KnowledgeOriginalFailures

// Loads and holds the original file of the reader's document. The view model owns the one
// loader and is the only one that starts or resets loads; the original views observe it.
// Downloads are kept in a small cache folder under the SHA-256 digest of their content.
class KnowledgeOriginalLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kOriginalTimeout{180000};
    static constexpr int kCacheLimit = 6;

    explicit KnowledgeOriginalLoader(QObject* parent = nullptr);
    ~KnowledgeOriginalLoader() override;

    bool isLoading() const { return m_isLoading; }
    PdfDocument* pdfDocument() const { return m_pdfDocument.get(); }
    const QImage& image() const { return m_image; }
    const std::optional<QUrl>& previewURL() const { return m_previewURL; }
    KnowledgeOriginalKind kind() const { return m_kind; }
    KnowledgeOriginalFailure failure() const { return m_failure; }
    const QString& etag() const { return m_etag; }
    quint64 requestID() const { return m_requestID; }

    // Clears what is shown and starts request `requestID` (the loading flag is left alone).
    void prepare(quint64 requestID);
    // Drops loads in flight (a new request id) and clears everything, the loading flag included.
    void reset();
    // Opens a local file for request `requestID`; `bytes`, the same content, stand in when the
    // file does not open. Keeps a "changed" failure when `keepFailure` is set.
    void applyFile(const QUrl& fileURL, quint64 requestID, bool keepFailure,
                   const std::optional<QByteArray>& bytes = std::nullopt);
    // Fetches the document's original (from the cache when its digest is there) and opens it.
    QCoro::Task<> load(CancelToken token, BackendEndpointRef backend, QString folderSlug, QString sourceSlug,
                       QString expectedDigest);
    // Stores a reply's body in the cache and opens it; for request `requestID` only.
    QCoro::Task<> storeDownload(CancelToken token, QByteArray bytes, int status, QByteArray etagHeader,
                                QByteArray contentType, QString expectedDigest, quint64 requestID);
    void setLoading(bool loading);

    // -- the cache --------------------------------------------------------------------------
    static QString cacheFolder();
    // The 64 lower-case hex digits of a SHA-256 digest, trimmed and lower-cased; else nothing.
    static std::optional<QString> normalizedDigest(const QString& text);
    static std::optional<QUrl> cachedOriginalURL(const QString& digest);
    // Writes under the digest (else a new UUID) with `extension`, then prunes; the file's URL.
    static QUrl writeCachedOriginal(const QByteArray& bytes, const QString& name, const QString& extension);
    static void pruneCache(const QString& folder, const QUrl& keep);
    static bool isModifiedLater(const QUrl& first, const QUrl& second);
    // The extension for a Content-Type header value, else `fallback`.
    static QString fileExtension(const QString& contentType, const QString& fallback);

signals:
    void changed();

private:
    struct StoredOriginal
    {
        QUrl url;
        bool changed = false; // the catalog's digest is not the bytes'
    };

    void clearShown();
    void setFailure(KnowledgeOriginalFailure failure);
    bool isCurrent(quint64 requestID) const { return requestID == m_requestID; }

    bool m_isLoading = false;
    std::unique_ptr<PdfDocument> m_pdfDocument;
    std::unique_ptr<QBuffer> m_pdfBytes;
    QImage m_image;
    std::optional<QUrl> m_previewURL;
    KnowledgeOriginalKind m_kind = KnowledgeOriginalKind::none;
    KnowledgeOriginalFailure m_failure = KnowledgeOriginalFailure::none;
    QString m_etag;
    quint64 m_requestID = 0;
};
