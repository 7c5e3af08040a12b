#include "app/BackendRequest.h"

#include "app/BackendEndpoint.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendState.h"
#include "app/BackendURL.h"
#include "app/MultipartUpload.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr std::chrono::milliseconds kReadyPollInterval{120};

// The reply as callers see it: a dropped reply or our own time-out says so, else what the reply
// said.
BackendReply judgedReplyOutcome(const std::optional<BackendReply>& outcome, bool timedOut)
{
    if (outcome && !timedOut)
        return *outcome;
    BackendReply result;
    result.sent = true;
    result.timedOut = timedOut;
    if (!outcome) {
        result.error = QStringLiteral("the request was dropped");
        result.transferCancelled = true;
    } else {
        result.error = QStringLiteral("timed out");
    }
    return result;
}

} // namespace

std::optional<BackendConnection> connectionNow(BackendEndpoint* backend)
{
    const std::optional<QUrl> base = baseURLOf(backend);
    if (!base)
        return std::nullopt;
    BackendConnection connection;
    connection.backend = backend;
    connection.baseURL = loopbackNormalizedURL(*base);
    return connection;
}

BackendRequest makeBackendRequest(const BackendConnection& connection, const QUrl& url, const QByteArray& method)
{
    BackendRequest request;
    request.method = method;
    request.url = url;
    // The current address and token: a restarted backend has a new port and a new token.
    const std::optional<QUrl> current = connection.backend ? connection.backend->baseURL() : std::nullopt;
    request.origin = current.value_or(connection.baseURL);
    request.authToken = connection.backend ? connection.backend->authToken() : QString();
    return request;
}

QNetworkAccessManager* makeLoopbackSession(QObject* parent)
{
    auto* session = new QNetworkAccessManager(parent);
    session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // A redirect would carry our headers to wherever it points.
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return session;
}

QNetworkAccessManager* sharedLoopbackSession()
{
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = makeLoopbackSession(QCoreApplication::instance());
    return shared;
}

QNetworkRequest makeEventStreamRequest(const QUrl& url, const QString& accessToken, const QUrl& backendBaseURL)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/event-stream");
    if (!accessToken.isEmpty() && isLocalBackendURL(url, loopbackNormalizedURL(backendBaseURL)))
        request.setRawHeader("X-Auth-Token", accessToken.toUtf8());
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QCoro::Task<BackendReply> sendBackendRequest(CancelToken token, QPointer<QNetworkAccessManager> session, BackendRequest request)
{
    token.throwIfCancelled();
    BackendReply result;
    if (!session || !request.url.isValid())
        co_return result;

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!request.authToken.isEmpty() && isLocalBackendURL(request.url, request.origin))
        networkRequest.setRawHeader("X-Auth-Token", request.authToken.toUtf8());
    if (request.jsonBody)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (request.ifNoneMatch)
        networkRequest.setRawHeader("If-None-Match", *request.ifNoneMatch);
    if (request.rawBody)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.rawBodyContentType);
    for (const auto& [name, value] : request.extraHeaders) {
        if (name.compare("X-Auth-Token", Qt::CaseInsensitive) != 0)
            networkRequest.setRawHeader(name, value);
    }

    // Total time-out; Qt reports it like a cancel, so remember that it was ours. The time-out
    // lives as long as its guard, which goes when the request ends.
    bool timedOut = false;
    AppClock& clock = request.clock ? *request.clock : AppClock::system();
    auto timeoutGuard = std::make_unique<QObject>();

    if (request.multipartBody) {
        MultipartUpload upload(networkRequest, request.method, request.multipartBody);
        std::function<void()> abortUpload = [&timedOut, &upload] {
            timedOut = true;
            upload.abort();
        };
        clock.schedule(request.timeout.count(), timeoutGuard.get(), std::move(abortUpload));
        co_await token.signal(&upload, &MultipartUpload::finished);
        timeoutGuard.reset();
        co_return judgedReplyOutcome(upload.outcome(), timedOut);
    }

    ScopedReply reply;
    if (request.jsonBody)
        reply = ScopedReply(session->sendCustomRequest(networkRequest, request.method, *request.jsonBody));
    else if (request.rawBody)
        reply = ScopedReply(session->sendCustomRequest(networkRequest, request.method, *request.rawBody));
    else
        reply = ScopedReply(session->sendCustomRequest(networkRequest, request.method));

    QNetworkReply* running = reply.get();
    QPointer<QNetworkReply> runningReply(running);
    std::function<void()> abortReply = [&timedOut, runningReply] {
        timedOut = true;
        if (runningReply)
            runningReply->abort();
    };
    clock.schedule(request.timeout.count(), timeoutGuard.get(), std::move(abortReply));

    QNetworkReply* finished = co_await token.reply(running);
    timeoutGuard.reset();
    std::optional<BackendReply> outcome;
    if (finished)
        outcome = finishedReplyOutcome(finished);
    co_return judgedReplyOutcome(outcome, timedOut);
}

BackendReply finishedReplyOutcome(QNetworkReply* finished)
{
    BackendReply result;
    result.sent = true;
    const QVariant status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() && finished->error() != QNetworkReply::NoError) {
        result.error = finished->errorString();
        result.transferCancelled = finished->error() == QNetworkReply::OperationCanceledError;
        return result;
    }
    result.data = finished->readAll();
    if (status.isValid())
        result.status = status.toInt();
    if (finished->hasRawHeader("Retry-After"))
        result.retryAfter = finished->rawHeader("Retry-After");
    if (finished->hasRawHeader("X-Kavo-Current-Thread-Id"))
        result.currentThreadHeader = finished->rawHeader("X-Kavo-Current-Thread-Id");
    if (finished->hasRawHeader("ETag"))
        result.etag = finished->rawHeader("ETag");
    if (finished->hasRawHeader("Content-Type"))
        result.contentType = finished->rawHeader("Content-Type");
    if (finished->hasRawHeader("X-Kavo-Truncated"))
        result.truncatedHeader = finished->rawHeader("X-Kavo-Truncated");
    return result;
}

QCoro::Task<std::optional<BackendConnection>> waitForBackendReady(CancelToken token, BackendEndpointRef backend,
                                                                  double limitSeconds, AppClock* clock)
{
    token.throwIfCancelled();
    if (!backend)
        co_return std::nullopt;
    AppClock& time = clock ? *clock : AppClock::system();
    const BackendState state = backend->state();
    if (state.isIdle() || state.isFailed())
        backend->start();
    if (!(limitSeconds > 0) || !std::isfinite(limitSeconds))
        limitSeconds = kBackendReadyLimitSeconds;
    const qint64 deadline = time.nowMs() + qint64(limitSeconds * 1000.0);

    // Woken by the endpoint's change signal, and by a slow poll on the clock in case a change
    // goes unsignalled. Each poll has its own guard, so an earlier one never wakes a later wait.
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(backend.data(), &BackendEndpoint::connectionChanged, &wake, [&wake] { wake.start(0); });
    for (;;) {
        if (!backend)
            co_return std::nullopt;
        const std::optional<QUrl> baseURL = backend->baseURL();
        if (baseURL && !backend->authToken().isEmpty())
            co_return BackendConnection{backend, *baseURL};
        const qint64 left = deadline - time.nowMs();
        if (left <= 0)
            co_return std::nullopt;
        QObject poll;
        std::function<void()> wakeUp = [&wake] { wake.start(0); };
        time.schedule(std::min<qint64>(kReadyPollInterval.count(), left), &poll, std::move(wakeUp));
        co_await token.signal(&wake, &QTimer::timeout);
    }
}

QCoro::Task<std::optional<BackendConnection>> waitForBackendReady(CancelToken token, PythonBackend* backend, double limitSeconds)
{
    return waitForBackendReady(std::move(token), BackendEndpointRef(endpointOf(backend)), limitSeconds);
}

QCoro::Task<std::optional<QJsonValue>> requestBackendJSON(CancelToken token, BackendEndpointRef backend,
                                                          QPointer<QNetworkAccessManager> session, QString path,
                                                          QMap<QString, QString> query, QByteArray method)
{
    const std::optional<BackendConnection> ready = co_await token.task(waitForBackendReady(token, backend));
    if (!ready)
        co_return std::nullopt;
    std::optional<QUrl> url = backendURL(path, ready->backend.data());
    if (!url)
        co_return std::nullopt;
    if (!query.isEmpty())
        url = withQueryItems(*url, makeQueryItems(query));
    const BackendRequest request = makeBackendRequest(*ready, *url, method);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.isOK())
        co_return std::nullopt;
    co_return reply.json();
}

QCoro::Task<bool> postBackendExpectingOK(CancelToken token, BackendEndpointRef backend,
                                         QPointer<QNetworkAccessManager> session, QString path,
                                         std::optional<std::chrono::milliseconds> timeout)
{
    const std::optional<BackendConnection> ready = co_await token.task(waitForBackendReady(token, backend));
    if (!ready)
        co_return false;
    const std::optional<QUrl> url = backendURL(path, ready->backend.data());
    if (!url)
        co_return false;
    BackendRequest request = makeBackendRequest(*ready, *url, "POST");
    request.timeout = timeout.value_or(kBackendRequestTimeout);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    co_return reply.isOK();
}

QCoro::Task<BackendReply> requestBackendData(CancelToken token, BackendEndpointRef backend,
                                             QPointer<QNetworkAccessManager> session, QString path, QByteArray method,
                                             QMap<QString, QString> query, std::optional<QJsonObject> body,
                                             std::chrono::milliseconds timeout)
{
    const std::optional<BackendConnection> ready = co_await token.task(waitForBackendReady(token, backend));
    if (!ready)
        co_return BackendReply{};
    std::optional<QUrl> url = backendURL(path, ready->backend.data());
    if (!url)
        co_return BackendReply{};
    if (!query.isEmpty())
        url = withQueryItems(*url, makeQueryItems(query));
    BackendRequest request = makeBackendRequest(*ready, *url, method);
    request.timeout = timeout;
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    co_return co_await token.task(sendBackendRequest(token, session, request));
}
