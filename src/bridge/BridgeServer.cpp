#include "bridge/BridgeServer.h"

#include "platform/Log.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

KAVO_LOGGING_CATEGORY(lcBridgeServer, "CalendarService")

namespace {

constexpr qint64 kBridgeReceiveBytes = 4096;

} // namespace

BridgeServer::BridgeServer(Router router, Screen screen, Limits limits)
    : m_router(std::move(router)), m_screen(std::move(screen)), m_limits(limits)
{
    m_thread.setObjectName(QStringLiteral("com.kavo.calendar-server"));
    m_routing.setMaxThreadCount(m_limits.routingThreads);
    m_routing.setObjectName(QStringLiteral("com.kavo.calendar-routes"));
}

BridgeServer::~BridgeServer()
{
    stop();
}

std::optional<quint16> BridgeServer::listen(quint16 port, QString* errorText)
{
    if (!m_thread.isRunning()) {
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread.start();
    }
    std::optional<quint16> bound;
    QString error;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            if (!m_server) {
                m_server = new QTcpServer;
                m_server->setMaxPendingConnections(m_limits.maxConnections);
                QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { acceptPending(); });
            }
            if (m_server->listen(QHostAddress::LocalHost, port))
                bound = m_server->serverPort();
            else
                error = m_server->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (errorText)
        *errorText = error;
    return bound;
}

void BridgeServer::stop()
{
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server; // its sockets are its children
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // Routes still running answer into the void: their sockets are gone.
    m_routing.waitForDone();
    m_thread.quit();
    m_thread.wait();
    m_context = nullptr; // deleted as the thread finished
}

bool BridgeServer::isAllowedPeer(const QHostAddress& address)
{
    return address.isLoopback();
}

void BridgeServer::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!isAllowedPeer(socket->peerAddress()) || !makeRoomFor()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

bool BridgeServer::makeRoomFor()
{
    if (m_openConnections < m_limits.maxConnections && m_unscreened.size() < m_limits.maxUnscreened)
        return true;
    // Every slot serves a screened request: those are never cut short for a newcomer.
    if (m_unscreened.isEmpty())
        return false;
    QTcpSocket* oldest = m_unscreened.takeFirst();
    oldest->abort();
    return true;
}

void BridgeServer::serve(QTcpSocket* socket)
{
    enum class Phase { Reading, Routing, Answered };
    ++m_openConnections;
    m_unscreened.append(socket);
    QObject::connect(socket, &QObject::destroyed, m_context, [this, socket] {
        --m_openConnections;
        m_unscreened.removeOne(socket);
    });

    auto reader = std::make_shared<BridgeRequestReader>(m_screen);
    auto phase = std::make_shared<Phase>(Phase::Reading);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleTimeout);
    auto* head = new QTimer(socket);
    head->setSingleShot(true);
    head->setInterval(m_limits.headDeadline);

    auto reply = [socket, phase, idle, head](const BridgeResponse& response) {
        if (*phase == Phase::Answered)
            return;
        *phase = Phase::Answered;
        idle->stop();
        head->stop();
        socket->write(bridgeResponseBytes(response.status, response.body, response.contentType));
        socket->disconnectFromHost(); // after the pending bytes are written
    };
    auto screened = [this, socket, head] {
        m_unscreened.removeOne(socket);
        head->stop();
    };
    auto route = [this, reply, guarded = QPointer<QTcpSocket>(socket)](const BridgeHTTPRequest& request) {
        QObject* context = m_context;
        m_routing.start([this, request, reply, guarded, context] {
            const BridgeResponse response = m_router(request);
            // Back on the listener's thread, to the socket if it is still open.
            QMetaObject::invokeMethod(
                context,
                [reply, guarded, response] {
                    if (guarded)
                        reply(response);
                },
                Qt::QueuedConnection);
        });
    };
    auto handle = [reader, phase, idle, head, reply, screened, route](BridgeRequestReader::Outcome outcome) {
        if (reader->headerAccepted())
            screened();
        if (std::holds_alternative<BridgeRequestReader::NeedMore>(outcome))
            return false;
        if (auto* failed = std::get_if<BridgeRequestReader::Failed>(&outcome)) {
            reply(bridgeInvalidRequestResponse(failed->status));
        } else if (auto* refusal = std::get_if<BridgeResponse>(&outcome)) {
            reply(*refusal);
        } else {
            screened();
            *phase = Phase::Routing;
            idle->stop();
            head->stop();
            route(std::get<BridgeHTTPRequest>(outcome));
        }
        return true;
    };

    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, phase, idle, reader, handle] {
        while (*phase == Phase::Reading && socket->bytesAvailable() > 0) {
            const QByteArray chunk = socket->read(kBridgeReceiveBytes);
            if (chunk.isEmpty())
                break;
            idle->start();
            if (handle(reader->feed(chunk, false)))
                return;
        }
    });
    auto timedOut = [reader, phase, handle] {
        if (*phase == Phase::Reading)
            handle(reader->connectionEnded());
    };
    QObject::connect(idle, &QTimer::timeout, socket, timedOut);
    QObject::connect(head, &QTimer::timeout, socket, timedOut);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    idle->start();
    head->start();
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
}
