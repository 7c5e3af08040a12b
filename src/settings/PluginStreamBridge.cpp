#include "settings/PluginStreamBridge.h"

#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "app/LoopbackEventStream.h"
#include "app/SseParser.h"
#include "app/StreamReconnectBackoff.h"
#include "platform/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr std::chrono::milliseconds kPluginStreamFirstBackoff{1000};
constexpr std::chrono::milliseconds kPluginStreamLongestBackoff{30000};

} // namespace

void PluginStreamBridge::start(BackendEndpoint* backend)
{
    m_sseTask.cancel();
    setConnected(false);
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
    setConnected(false);
}

void PluginStreamBridge::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    NotificationCenter::defaultCenter().post(KavoNotification::pluginStreamConnectionChanged,
                                             {{QStringLiteral("connected"), connected}}, this);
}

QCoro::Task<> PluginStreamBridge::run(CancelToken token, QUrl baseURL)
{
    QUrl url = appendingPathSegments(baseURL, QStringLiteral("plugin_stream/stream"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("thread_id"), QStringLiteral("__all__"));
    url.setQuery(query);
    StreamReconnectBackoff backoff(kPluginStreamFirstBackoff, kPluginStreamLongestBackoff);
    for (;;) {
        if (!m_backend)
            co_return;
        // The token goes only to the backend's own origin; the stream has its own manager.
        LoopbackEventStream events(makeEventStreamRequest(url, m_backend->authToken(), baseURL));
        QNetworkReply* reply = events.reply();
        SseParser parser;
        bool statusChecked = false;
        for (;;) {
            token.throwIfCancelled();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!statusChecked && status.isValid()) {
                statusChecked = true;
                if (status.toInt() < 200 || status.toInt() > 299)
                    break; // an error answer is not a stream
                backoff.reset();
                setConnected(true);
            }
            if (statusChecked && reply->bytesAvailable() > 0) {
                for (const QString& text : parser.feedEvents(reply->readAll())) {
                    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
                    if (document.isObject())
                        NotificationCenter::defaultCenter().post(KavoNotification::pluginStreamEventReceived,
                                                                 document.object().toVariantMap(), this);
                }
            }
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
            co_await token.signal(&events.wake(), &QTimer::timeout);
        }
        setConnected(false);
        co_await token.sleep(backoff.next());
    }
}
