#include "window/ContentView.h"

#include "window/ResultsRouter.h"

#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/LoopbackEventStream.h"
#include "chat/engine/ChatBackendRequests.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/SidebarStreamLine.h"
#include "window/TrackedTaskSlot.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace {

// The main window's event stream is the chat stream of this pseudo thread.
const QString kSidebarStreamThread = QStringLiteral("__sidebar__");
constexpr std::chrono::milliseconds kSidebarReloadDebounce{400};

std::chrono::milliseconds& sidebarStreamSecond()
{
    static std::chrono::milliseconds second{1000};
    return second;
}

// The pause before the next attempt after `attempt` failed ones in a row: 2, 4, 8, 16, then 30 s.
std::chrono::milliseconds sidebarStreamBackoff(int attempt)
{
    const int seconds = std::min(1 << std::min(attempt, 5), 30);
    return sidebarStreamSecond() * seconds;
}

} // namespace

void ContentView::setSidebarStreamSecondForTesting(std::chrono::milliseconds second)
{
    sidebarStreamSecond() = second;
}

void ContentView::startSidebarStream()
{
    m_sidebarSSETask.cancel();
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection || !m_endpoint)
        return;
    const QUrl baseURL = connection->baseURL;
    const QString authToken = m_endpoint->authToken();
    m_sidebarSSETask.start(
        [this, baseURL, authToken](CancelToken token) { return runSidebarStream(token, baseURL, authToken); });
}

QCoro::Task<> ContentView::runSidebarStream(CancelToken token, QUrl baseURL, QString authToken)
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
                    if (reloadOnConnect && !m_trashInFlight && !m_emptyTrashInFlight)
                        scheduleSidebarReload();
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
                    handleSidebarStreamLine(QString::fromUtf8(line));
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
            co_await token.sleep(sidebarStreamBackoff(attempt));
            continue;
        }
        if (!pending.isEmpty())
            handleSidebarStreamLine(QString::fromUtf8(pending));
        if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::RemoteHostClosedError)
            qCCritical(lcContentView).noquote() << "sidebar SSE error:" << Log::privateValue(reply->errorString());
        // An established stream ended: reconnect soon and catch up with a reload.
        reloadOnConnect = true;
        attempt = 1;
        co_await token.sleep(sidebarStreamSecond() * 2);
    }
}

void ContentView::handleSidebarStreamLine(const QString& line)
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
        if (!m_trashInFlight && !m_emptyTrashInFlight)
            scheduleSidebarReload();
    } else if (parsed.type == QLatin1String("display_window")) {
        m_results->handleSidebarDisplayWindow(parsed.event);
    } else if (parsed.type == QLatin1String("results_project_renamed")) {
        m_results->handleSidebarProjectRenamed(parsed.event);
    } else {
        return;
    }
    emit sidebarEventReceived(parsed.type, parsed.event);
}

void ContentView::scheduleSidebarReload()
{
    // A burst of list changes gives one reload, and none while a trash operation runs.
    m_sidebarReloadDebounceTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(kSidebarReloadDebounce);
        if (m_trashInFlight || m_emptyTrashInFlight)
            co_return;
        m_loadConversationsTask->start([this](CancelToken load) { return loadConversations(load); });
    });
}
