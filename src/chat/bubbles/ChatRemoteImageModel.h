#pragma once

#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

// What a chat picture shows and how it gets it: decodes a "data:" URL or fetches an http(s)
// URL (with the access token only for the backend's own origin), decodes the bytes off the GUI
// thread and keeps the result. Decoded pictures are shared through a bounded process-wide
// cache, so a transcript row built again does not fetch again.
class ChatRemoteImageModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFetchTimeoutMs = 30000;
    // The frame a picture is fitted into, in points.
    static constexpr QSize kMaxDisplaySize{320, 240};
    // Pictures with more pixels than this are not decoded.
    static constexpr qint64 kMaxDecodedPixels = 40'000'000;
    // Total size of the decoded picture cache.
    static constexpr qint64 kCacheBytes = 64LL * 1024 * 1024;

    explicit ChatRemoteImageModel(QObject* parent = nullptr);

    // The origin that may receive the token; without one set, the current backend
    // supervisor's base URL at the time of each load.
    void setBackendOrigin(const std::optional<QUrl>& origin);

    const QImage& image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }
    // The URL the shown picture came from.
    const QUrl& imageURL() const { return m_imageURL; }
    bool isLoading() const { return m_task.isRunning(); }

    // Starts loading `url`, cancelling a running load. A picture already shown stays until the
    // new one is there; when the new load fails for a different URL the old picture goes.
    void load(const QUrl& url, const QString& authToken);
    // Drops a running load; its result never reaches the state.
    void cancel();

    // The bytes of a "data:" URL's payload (Base64 or percent-encoded), nothing when malformed.
    static std::optional<QByteArray> dataURLBytes(const QString& absoluteString);
    // Decodes image bytes, fitted for display: the returned image's device-independent size is
    // the natural size scaled down to fit `kMaxDisplaySize`. Null when the bytes are no image or
    // too large. Safe on any thread.
    static QImage decodeForDisplay(const QByteArray& bytes);

    static void clearCache();
    static int cachedImageCount();

signals:
    void changed();
    // A load ended (picture set or failed); not emitted for a cancelled one.
    void loadFinished();

private:
    QCoro::Task<> run(CancelToken token, QUrl url, QString authToken, std::optional<QUrl> origin);
    void show(const QImage& image, const QUrl& url);
    void fail(const QUrl& url);

    QImage m_image;
    QUrl m_imageURL;
    bool m_failed = false;
    bool m_originSet = false;
    std::optional<QUrl> m_origin;
    OwnedTask m_task;
};
