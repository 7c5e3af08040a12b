#include "bridge/BridgeServer.h"

#include "platform/Log.h"

#include <QMetaObject>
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
        if (!isAllowedPeer(socket->peerAddress()) || m_openConnections >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void BridgeServer::serve(QTcpSocket* socket)
{
    ++m_openConnections;
    auto reader = std::make_shared<BridgeRequestReader>(m_screen);
    auto answered = std::make_shared<bool>(false);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleTimeout);

    auto reply = [socket, answered, idle](const BridgeResponse& response) {
        if (*answered)
            return;
        *answered = true;
        idle->stop();
        socket->write(bridgeResponseBytes(response.status, response.body, response.contentType));
        socket->disconnectFromHost(); // after the pending bytes are written
    };
    auto handle = [this, reply](BridgeRequestReader::Outcome outcome) {
        if (std::holds_alternative<BridgeRequestReader::NeedMore>(outcome))
            return false;
        if (auto* failed = std::get_if<BridgeRequestReader::Failed>(&outcome))
            reply(bridgeInvalidRequestResponse(failed->status));
        else if (auto* refusal = std::get_if<BridgeResponse>(&outcome))
            reply(*refusal);
        else
            reply(m_router(std::get<BridgeHTTPRequest>(outcome)));
        return true;
    };

    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, reader, answered, idle, handle] {
        while (!*answered && socket->bytesAvailable() > 0) {
            const QByteArray chunk = socket->read(kBridgeReceiveBytes);
            if (chunk.isEmpty())
                break;
            idle->start();
            if (handle(reader->feed(chunk, false)))
                return;
        }
    });
    QObject::connect(idle, &QTimer::timeout, socket, [reader, answered, handle] {
        if (!*answered)
            handle(reader->connectionEnded());
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        --m_openConnections;
        socket->deleteLater();
    });
    idle->start();
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
}
