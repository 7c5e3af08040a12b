#include "vault/VaultInlineImageLoader.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

KAVO_LOGGING_CATEGORY(lcVaultInlineImageLoader, "VaultInlineImageLoader")

namespace {

QImage decodeVaultInlineImage(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int edge = VaultInlineImageLoader::kMaxImageEdge;
    if (size.isValid() && (size.width() > edge || size.height() > edge))
        reader.setScaledSize(size.scaled(edge, edge, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

VaultInlineImageLoader::VaultInlineImageLoader(QObject* parent)
    : QObject(parent)
{
}

void VaultInlineImageLoader::setBackend(BackendEndpoint* backend)
{
    if (m_backend == backend)
        return;
    m_backend = backend;
    m_states.removeIf([](const QHash<QString, State>::iterator it) { return it.value() == State::failed; });
}

VaultInlineImageLoader::State VaultInlineImageLoader::state(const QString& attachmentID) const
{
    const State state = m_states.value(attachmentID, State::idle);
    if (state == State::loaded && !m_images.contains(attachmentID))
        return State::idle;
    return state;
}

QImage VaultInlineImageLoader::image(const QString& attachmentID) const
{
    if (const QImage* image = m_images.object(attachmentID))
        return *image;
    return {};
}

void VaultInlineImageLoader::request(const QString& attachmentID)
{
    if (state(attachmentID) != State::idle)
        return;
    m_states.insert(attachmentID, State::loading);
    m_fetches.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_fetches.emplace_back().start([this, attachmentID](CancelToken token) { return fetch(token, attachmentID); });
}

QCoro::Task<> VaultInlineImageLoader::fetch(CancelToken token, QString attachmentID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    std::optional<QUrl> url;
    if (connection)
        url = backendURLForID(QStringLiteral("vault/attachments"), attachmentID, connection->baseURL);
    if (!url) {
        // No backend yet: asked again when the note is drawn next.
        m_states.remove(attachmentID);
        co_return;
    }
    const BackendRequest request = makeBackendRequest(*connection, *url, "GET");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    QImage decoded;
    if (reply.isSuccess() && reply.data) {
        const QByteArray data = *reply.data;
        QFuture<QImage> decoding = QtConcurrent::run(decodeVaultInlineImage, data);
        decoded = co_await token.future(std::move(decoding));
    }
    if (decoded.isNull()) {
        qCWarning(lcVaultInlineImageLoader).noquote()
            << "Inline image not shown:" << Log::privateValue(attachmentID) << reply.status.value_or(0);
        m_states.insert(attachmentID, State::failed);
    } else {
        const qsizetype kilobytes = std::max<qsizetype>(1, decoded.sizeInBytes() / 1024);
        m_images.insert(attachmentID, new QImage(std::move(decoded)), kilobytes);
        m_states.insert(attachmentID, State::loaded);
    }
    emit imageChanged(attachmentID);
}
