#include "chat/bubbles/VideoPreviewChipsModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/PythonBackend.h"
#include "platform/Log.h"
#include "text/MessageLinkOpener.h"

#include <QJsonDocument>
#include <QJsonObject>

KAVO_LOGGING_CATEGORY(lcVideoPreviewChips, "VideoPreviewChipsView")

VideoPreviewChipsModel::VideoPreviewChipsModel(BackendEndpoint* backend, QObject* parent)
    : QObject(parent), m_backend(backend)
{
}

void VideoPreviewChipsModel::tap(const VideoPreviewLink& link)
{
    if (onPreview) {
        onPreview(link);
        return;
    }
    startVideoPreview(link);
}

void VideoPreviewChipsModel::startVideoPreview(const VideoPreviewLink& link)
{
    if (m_inFlightID)
        return;
    setInFlightID(link.id());
    // Read once, at the tap: a restart during the request is not followed.
    std::optional<QUrl> baseURL;
    QString authToken;
    BackendEndpoint* backend = m_backend ? m_backend.data() : endpointOf(PythonBackend::current());
    if (backend) {
        baseURL = baseURLOf(backend);
        authToken = endpointAuthToken(backend);
    }
    m_task.start([this, link, baseURL, authToken](CancelToken token) { return run(token, link, baseURL, authToken); });
}

QCoro::Task<> VideoPreviewChipsModel::run(CancelToken token, VideoPreviewLink link, std::optional<QUrl> baseURL,
                                          QString authToken)
{
    const bool ok = co_await token.task(postVideoPreviewRequest(token, link, threadID, baseURL, authToken));
    setInFlightID(std::nullopt);
    if (!ok) {
        qCInfo(lcVideoPreviewChips) << "video preview not available; opening the link in the browser";
        MessageLinkOpener::open(link.url);
    }
    emit previewFinished(link, ok);
}

void VideoPreviewChipsModel::setInFlightID(const std::optional<QString>& id)
{
    if (m_inFlightID == id)
        return;
    m_inFlightID = id;
    emit inFlightChanged();
}

QByteArray videoPreviewRequestBody(const VideoPreviewLink& link, const QString& threadID)
{
    QJsonObject body;
    body.insert(QStringLiteral("url"), link.url.toString(QUrl::FullyEncoded));
    body.insert(QStringLiteral("thread_id"), threadID);
    if (link.title)
        body.insert(QStringLiteral("title"), *link.title);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<bool> postVideoPreviewRequest(CancelToken token, VideoPreviewLink link, QString threadID,
                                          std::optional<QUrl> baseURL, QString authToken)
{
    if (!baseURL || authToken.isEmpty())
        co_return false;
    const QUrl base = loopbackNormalizedURL(*baseURL);
    const std::optional<QUrl> url = backendURL(QStringLiteral("preview/web_video"), std::optional<QUrl>(base));
    if (!url)
        co_return false;
    BackendRequest request;
    request.method = "POST";
    request.url = *url;
    request.origin = base;
    request.authToken = authToken;
    request.jsonBody = videoPreviewRequestBody(link, threadID);
    request.timeout = std::chrono::milliseconds(VideoPreviewChipsModel::kRequestTimeoutMs);
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    co_return reply.isSuccess();
}
