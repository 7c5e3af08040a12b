#include "chat/bubbles/ChatRemoteImageModel.h"

#include "app/BackendRequest.h"
#include "app/PythonBackend.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Decoded pictures by URL, GUI thread only. Cost is in KiB.
QCache<QString, QImage>& imageCache()
{
    static QCache<QString, QImage> cache(int(ChatRemoteImageModel::kCacheBytes / 1024));
    return cache;
}

QString cacheKey(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every "%" starts a complete escape.
bool hasValidEscapes(const QByteArray& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

bool isBase64Alphabet(const QByteArray& text)
{
    qsizetype padding = 0;
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                            || c == '/';
        if (c == '=') {
            ++padding;
            continue;
        }
        if (!letter || padding > 0)
            return false;
    }
    return padding <= 2 && text.size() % 4 == 0;
}

QImage cachedImage(const QUrl& url)
{
    const QImage* cached = imageCache().object(cacheKey(url));
    if (cached)
        return *cached;
    return {};
}

} // namespace

ChatRemoteImageModel::ChatRemoteImageModel(QObject* parent) : QObject(parent) {}

void ChatRemoteImageModel::setBackendOrigin(const std::optional<QUrl>& origin)
{
    m_originSet = true;
    m_origin = origin;
}

std::optional<QByteArray> ChatRemoteImageModel::dataURLBytes(const QString& absoluteString)
{
    if (!absoluteString.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = absoluteString.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString header = absoluteString.mid(5, comma - 5);
    const QByteArray payload = absoluteString.mid(comma + 1).toUtf8();
    if (header.endsWith(QLatin1String(";base64"))) {
        if (!isBase64Alphabet(payload))
            return std::nullopt;
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return decoded.decoded;
    }
    if (!hasValidEscapes(payload))
        return std::nullopt;
    return QByteArray::fromPercentEncoding(payload);
}

QImage ChatRemoteImageModel::decodeForDisplay(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && qint64(natural.width()) * natural.height() > kMaxDecodedPixels)
        return {};
    QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxDecodedPixels)
        return {};
    // Keep at most twice the display size in pixels, for sharp drawing on dense screens.
    QSize display = image.size();
    if (display.width() > kMaxDisplaySize.width() || display.height() > kMaxDisplaySize.height())
        display = display.scaled(kMaxDisplaySize, Qt::KeepAspectRatio);
    display = display.expandedTo(QSize(1, 1));
    const QSize stored = display * 2;
    if (image.width() > stored.width() || image.height() > stored.height())
        image = image.scaled(stored, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(qreal(image.width()) / qreal(display.width()));
    return image;
}

void ChatRemoteImageModel::clearCache()
{
    imageCache().clear();
}

int ChatRemoteImageModel::cachedImageCount()
{
    return int(imageCache().count());
}

void ChatRemoteImageModel::load(const QUrl& url, const QString& authToken)
{
    std::optional<QUrl> origin = m_origin;
    if (!m_originSet) {
        PythonBackend* backend = PythonBackend::current();
        origin = backend ? backend->baseURL() : std::nullopt;
    }
    const QImage cached = cachedImage(url);
    if (!cached.isNull()) {
        m_task.cancel();
        show(cached, url);
        return;
    }
    m_task.start([this, url, authToken, origin](CancelToken token) { return run(token, url, authToken, origin); });
}

void ChatRemoteImageModel::cancel()
{
    m_task.cancel();
}

QCoro::Task<> ChatRemoteImageModel::run(CancelToken token, QUrl url, QString authToken, std::optional<QUrl> origin)
{
    QByteArray bytes;
    bool haveBytes = false;
    if (url.scheme() == QLatin1String("data")) {
        const std::optional<QByteArray> inlineBytes = dataURLBytes(url.toString(QUrl::FullyEncoded));
        if (inlineBytes) {
            bytes = *inlineBytes;
            haveBytes = true;
        }
    } else {
        BackendRequest request;
        request.url = url;
        request.origin = origin.value_or(QUrl());
        request.authToken = authToken;
        request.timeout = std::chrono::milliseconds(kFetchTimeoutMs);
        const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
        const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
        if (reply.isSuccess() && reply.data) {
            bytes = *reply.data;
            haveBytes = true;
        }
    }
    QImage decoded;
    if (haveBytes) {
        QFuture<QImage> decoding = QtConcurrent::run(&ChatRemoteImageModel::decodeForDisplay, bytes);
        decoded = co_await token.future(decoding);
    }
    if (decoded.isNull()) {
        fail(url);
    } else {
        imageCache().insert(cacheKey(url), new QImage(decoded), int(qMax<qint64>(1, decoded.sizeInBytes() / 1024)));
        show(decoded, url);
    }
}

void ChatRemoteImageModel::show(const QImage& image, const QUrl& url)
{
    m_image = image;
    m_imageURL = url;
    m_failed = false;
    emit changed();
    emit loadFinished();
}

void ChatRemoteImageModel::fail(const QUrl& url)
{
    // A picture of another address must not stand in for the one that failed.
    if (!m_image.isNull() && m_imageURL != url) {
        m_image = QImage();
        m_imageURL = QUrl();
    }
    m_failed = true;
    emit changed();
    emit loadFinished();
}
