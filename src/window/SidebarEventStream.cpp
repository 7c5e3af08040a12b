#include "window/SidebarEventStream.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/LoopbackEventStream.h"
#include "chat/engine/ChatBackendRequests.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/SidebarStreamLine.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace {

// The main window's event stream is the chat stream of this pseudo thread.
const QString kSidebarStreamThread = QStringLiteral("__sidebar__");

std::chrono::milliseconds& sidebarStreamSecond()
{
    static std::chrono::milliseconds second{1000};
    return second;
}

} // namespace

SidebarEventStream::SidebarEventStream(BackendEndpointRef endpoint, std::function<bool()> reloadsHeld,
                                       QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_reloadsHeld(std::move(reloadsHeld))
{
}

std::chrono::milliseconds SidebarEventStream::reconnectPause(int attempt)
{
    const int seconds = std::min(1 << std::min(attempt, 5), 30);
    return sidebarStreamSecond() * seconds;
}

void SidebarEventStream::setSecondForTesting(std::chrono::milliseconds second)
{
    sidebarStreamSecond() = second;
}

bool SidebarEventStream::reloadsHeld() const
{
    return m_reloadsHeld && m_reloadsHeld();
}

void SidebarEventStream::start()
{
    m_streamTask.cancel();
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection || !m_endpoint)
        return;
    const QUrl baseURL = connection->baseURL;
    const QString authToken = endpointAuthToken(m_endpoint);
    m_streamTask.start([this, baseURL, authToken](CancelToken token) { return run(token, baseURL, authToken); });
}

void SidebarEventStream::stop()
{
    m_streamTask.cancel();
}

QCoro::Task<> SidebarEventStream::run(CancelToken token, QUrl baseURL, QString authToken)
{
    const std::optional<QUrl> url = ChatBackendRequests::stream(kSidebarStreamThread).url(baseURL);
    if (!url)
        co_return;
    int attempt = 0;
    bool reloadOnConnect = false;
    for (;;) {
        token.throwIfCancelled();
        // The token goes only to the backend's own origin; a long-lived stream has its own manager.
        const QNetworkRequest request = makeEventStreamRequest(*url, authToken, baseURL);
        LoopbackEventStream events(request);
        QNetworkReply* reply = events.reply();
        QTimer& wake = events.wake();
        bool connected = false;
        QByteArray pending;
        for (;;) {
            if (!connected) {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (status.isValid()) {
                    const int code = status.toInt();
                    if (code < 200 || code > 299)
                        break; // an error answer is not a stream: no events are read from it
                    connected = true;
                    if (reloadOnConnect && !reloadsHeld())
                        scheduleReload();
                }
            }
            if (connected && reply->bytesAvailable() > 0) {
                pending += reply->readAll();
                qsizetype newline = pending.indexOf('\n');
                while (newline >= 0) {
                    QByteArray line = pending.left(newline);
                    pending.remove(0, newline + 1);
                    if (line.endsWith('\r'))
                        line.chop(1);
                    handleLine(QString::fromUtf8(line));
                    token.throwIfCancelled();
                    newline = pending.indexOf('\n');
                }
            }
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
            co_await token.signal(&wake, &QTimer::timeout);
        }
        token.throwIfCancelled();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!connected) {
            // Never connected: no answer, or an error answer.
            const QString reason = status.isValid() ? QStringLiteral("HTTP %1").arg(status.toInt()) : reply->errorString();
            qCCritical(lcContentView).noquote() << "sidebar SSE error:" << Log::privateValue(reason);
            ++attempt;
            co_await token.sleep(reconnectPause(attempt));
            continue;
        }
        if (!pending.isEmpty())
            handleLine(QString::fromUtf8(pending));
        if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::RemoteHostClosedError)
            qCCritical(lcContentView).noquote() << "sidebar SSE error:" << Log::privateValue(reply->errorString());
        // An established stream ended: reconnect soon and catch up with a reload.
        reloadOnConnect = true;
        attempt = 1;
        co_await token.sleep(sidebarStreamSecond() * 2);
    }
}

void SidebarEventStream::handleLine(const QString& line)
{
    const SidebarStreamLine parsed = SidebarStreamLine::classify(line);
    switch (parsed.kind) {
    case SidebarStreamLine::Kind::keepAlive:
        return;
    case SidebarStreamLine::Kind::unparseable:
        if (!parsed.logPreview.isEmpty())
            qCDebug(lcContentView).noquote()
                << "sidebar SSE dropped unparseable event:" << Log::privateValue(parsed.logPreview);
        return;
    case SidebarStreamLine::Kind::ignored:
        qCDebug(lcContentView).noquote() << "sidebar SSE ignored line:" << Log::privateValue(parsed.logPreview);
        return;
    case SidebarStreamLine::Kind::event:
        break;
    }
    if (parsed.type == QLatin1String("conversations_changed")) {
        if (!reloadsHeld())
            scheduleReload();
    } else if (parsed.type != QLatin1String("display_window") && parsed.type != QLatin1String("results_project_renamed")) {
        return;
    }
    emit eventReceived(parsed.type, parsed.event);
}

void SidebarEventStream::scheduleReload()
{
    // A burst of list changes gives one reload, and none while a trash operation runs.
    m_reloadWake = std::make_unique<QObject>();
    m_clock->schedule(reloadDebounce.count(), m_reloadWake.get(), [this] {
        if (!reloadsHeld())
            emit reloadRequested();
    });
}
