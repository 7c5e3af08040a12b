#include "settings/PluginStreamBridge.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "app/LoopbackEventStream.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"
#include "app/StreamReconnectBackoff.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/QuietSignalWait.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

KAVO_LOGGING_CATEGORY(lcPluginStreamBridge, "PluginStreamBridge")

namespace {

// A clean end sooner than this after opening counts as a failed attempt, so a server that
// closes every stream at once is not asked again in a tight loop.
constexpr qint64 kPluginStreamShortLivedMs = 1000;

// What the log says of a failed stream (never shown to the user).
QString pluginStreamLogDetail(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return QStringLiteral("HTTP status %1").arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

} // namespace

void PluginStreamBridge::start(BackendEndpoint* backend)
{
    stop();
    m_backend = backend;
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        return;
    const QUrl baseURL = connection->baseURL;
    m_sseTask.start([this, baseURL](CancelToken token) { return run(token, baseURL); });
}

void PluginStreamBridge::stop()
{
    m_sseTask.cancel();
    postConnected(false);
}

void PluginStreamBridge::postConnected(bool connected)
{
    m_connected = connected;
    Notifications::post(KavoNotification::pluginStreamConnectionChanged,
                        {{QStringLiteral("connected"), connected}}, this);
}

bool PluginStreamBridge::postEventLine(const QString& line)
{
    const std::optional<QString> payload = SseParser::dataLinePayload(line);
    if (!payload)
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    Notifications::post(KavoNotification::pluginStreamEventReceived,
                        {{QStringLiteral("event"), document.object()}}, this);
    return true;
}

QCoro::Task<> PluginStreamBridge::run(CancelToken token, QUrl baseURL)
{
    QUrl url = appendingPathSegments(baseURL, QStringLiteral("plugin_stream/stream"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("thread_id"), QStringLiteral("__all__"));
    url.setQuery(query);
    StreamReconnectBackoff backoff(kFirstBackoff, kLongestBackoff);
    for (;;) {
        if (!m_backend)
            co_return;
        // The token goes only to the backend's own origin; the stream has its own manager.
        LoopbackEventStream events(makeEventStreamRequest(url, endpointAuthToken(m_backend), baseURL));
        QNetworkReply* reply = events.reply();
        SseParser parser;
        bool opened = false;
        QElapsedTimer openedFor;
        for (;;) {
            token.throwIfCancelled();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!opened && status.isValid()) {
                if (status.toInt() != 200)
                    break; // an error answer is not a stream: a failed attempt
                opened = true;
                openedFor.start();
                postConnected(true);
            }
            if (opened && reply->bytesAvailable() > 0) {
                for (const QString& line : readEventStreamLines(*reply, events.wake(), parser)) {
                    token.throwIfCancelled();
                    if (!postEventLine(line))
                        qCDebug(lcPluginStreamBridge) << "Plugin stream SSE: dropped unparseable event line";
                }
            }
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
            // Each tab change reopens the stream: the run it cancels ends here, without a throw.
            if (!co_await QuietSignalWait(token, &events.wake(), &QTimer::timeout))
                co_return;
        }
        token.throwIfCancelled();
        const bool cleanEnd = opened && reply->error() == QNetworkReply::NoError;
        if (cleanEnd && openedFor.elapsed() >= kPluginStreamShortLivedMs) {
            backoff.reset();
            continue; // reopened at once; observers stay connected
        }
        postConnected(false);
        if (!cleanEnd)
            qCWarning(lcPluginStreamBridge).noquote()
                << "Plugin stream SSE error:" << Log::privateValue(pluginStreamLogDetail(reply));
        co_await token.sleep(backoff.next(), *m_clock);
    }
}
