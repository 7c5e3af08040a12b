#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDataStream>
#include <QLocalSocket>

#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcSingleInstance, "SingleInstance")

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

QString SingleInstance::defaultName()
{
    return QStringLiteral("kavo-%1").arg(::getuid());
}

bool SingleInstance::claim(const QStringList& forward)
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        QByteArray payload;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << forward;
        probe.write(payload);
        probe.waitForBytesWritten(kConnectTimeoutMs);
        probe.disconnectFromServer();
        return false;
    }

    // Only this user may connect to the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name)) {
        QLocalServer::removeServer(m_name); // a stale socket of a crashed run
        if (!m_server.listen(m_name)) {
            qCWarning(lcSingleInstance) << "cannot listen:" << m_server.errorString();
            return true;
        }
    }
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > kMaxMessageBytes) {
                    socket->abort();
                    return;
                }
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                QDataStream stream(socket->readAll());
                QStringList arguments;
                stream >> arguments;
                if (stream.status() == QDataStream::Ok)
                    emit messageReceived(arguments);
            });
        }
    });
    return true;
}
