#pragma once

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class BackendEndpoint;
class QHttpMultiPart;
class QNetworkReply;
class PythonBackend;

// The request convention every feature follows: wait until the backend has an address and a
// token, join the path, send with "X-Auth-Token" (only to the backend's own origin) under a
// total time-out, and judge the reply by its status. Failures are results, never exceptions.

inline constexpr std::chrono::milliseconds kBackendRequestTimeout{30000};
inline constexpr double kBackendReadyLimitSeconds = 20.0;

// A backend that is ready: the endpoint and its base URL as read when readiness was seen.
struct BackendConnection
{
    BackendEndpointRef backend;
    QUrl baseURL;
};

struct BackendRequest
{
    QByteArray method = "GET";
    QUrl url;
    // The backend's base URL: the token goes only to this origin.
    QUrl origin;
    QString authToken;
    // Sent with "Content-Type: application/json" when present.
    std::optional<QByteArray> jsonBody;
    // A multipart/form-data body (its parts may stream files from disk); it carries its own
    // content type and boundary and lives until the request ends.
    std::shared_ptr<QHttpMultiPart> multipartBody;
    std::chrono::milliseconds timeout = kBackendRequestTimeout;
    // The clock the time-out runs on (the system's when none); tests step their own.
    AppClock* clock = nullptr;
    // A conditional GET's entity tag, sent as "If-None-Match".
    std::optional<QByteArray> ifNoneMatch;
    // Bytes sent as they are, with `rawBodyContentType` (an audio clip, for instance).
    std::optional<QByteArray> rawBody;
    QByteArray rawBodyContentType;
    // Further headers of the route's own (never "X-Auth-Token").
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
};

// The endpoint's connection right now, without waiting (base URL normalised for loopback);
// nothing without a base URL.
std::optional<BackendConnection> connectionNow(BackendEndpoint* backend);

// A request to `url` on a ready backend, with the backend's current token.
BackendRequest makeBackendRequest(const BackendConnection& connection, const QUrl& url, const QByteArray& method = "GET");

// A network manager for loopback requests: no proxy, no disk cache, redirects not followed.
QNetworkAccessManager* makeLoopbackSession(QObject* parent);
// The GUI thread's shared loopback session.
QNetworkAccessManager* sharedLoopbackSession();

// A request for a server-sent event stream at `url`: no time-out, no redirects followed, and
// the token only when `url` is on the backend's own origin `backendBaseURL`.
QNetworkRequest makeEventStreamRequest(const QUrl& url, const QString& accessToken, const QUrl& backendBaseURL);

// Sends one request and waits for its end or its total time-out. A multipart body is sent from
// the upload thread (MultipartUpload), so its files are never read on the caller's thread.
QCoro::Task<BackendReply> sendBackendRequest(CancelToken token, QPointer<QNetworkAccessManager> session, BackendRequest request);

// What a finished reply says, as the request convention reads it: the body, the status, the
// headers it keeps, or the transport error of a reply without a status.
BackendReply finishedReplyOutcome(QNetworkReply* finished);

// Waits up to `limitSeconds` (20 s when not above 0) until the backend has a base URL and a
// non-empty token, starting it first when it is idle or has failed. The limit runs on `clock`
// (the system's when none).
QCoro::Task<std::optional<BackendConnection>> waitForBackendReady(CancelToken token, BackendEndpointRef backend,
                                                                  double limitSeconds = kBackendReadyLimitSeconds,
                                                                  AppClock* clock = nullptr);
QCoro::Task<std::optional<BackendConnection>> waitForBackendReady(CancelToken token, PythonBackend* backend,
                                                                  double limitSeconds = kBackendReadyLimitSeconds);

// Wait, GET (or the given method) and parse: the JSON object or array of a 200 reply, else nothing.
QCoro::Task<std::optional<QJsonValue>> requestBackendJSON(CancelToken token, BackendEndpointRef backend,
                                                          QPointer<QNetworkAccessManager> session, QString path,
                                                          QMap<QString, QString> query = {}, QByteArray method = "GET");

// Wait and POST without a body: true exactly for a 200 reply.
QCoro::Task<bool> postBackendExpectingOK(CancelToken token, BackendEndpointRef backend,
                                         QPointer<QNetworkAccessManager> session, QString path,
                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Wait and send; the raw reply, not judged (nothing set when the backend was not ready).
QCoro::Task<BackendReply> requestBackendData(CancelToken token, BackendEndpointRef backend,
                                             QPointer<QNetworkAccessManager> session, QString path, QByteArray method,
                                             QMap<QString, QString> query, std::optional<QJsonObject> body,
                                             std::chrono::milliseconds timeout);
