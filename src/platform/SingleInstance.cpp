#include "platform/SingleInstance.h"

#include "platform/Log.h"
#include "platform/PrivateTemp.h"
#include "platform/Sha256HexDigits.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcSingleInstance, "SingleInstance")

namespace {
constexpr int kConnectTimeoutMs = 500;
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
// Enough of the folder's digest to tell folders apart while the path stays well within the
// length a socket address allows.
constexpr int kFolderDigestDigits = 16;
} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

QString SingleInstance::defaultName()
{
    const QString folder = PrivateTemp::directory();
    if (folder.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(configurationFolder().toUtf8(), QCryptographicHash::Sha256);
    const QString folderDigest = sha256HexDigits(digest).join(QString()).left(kFolderDigestDigits);
    return folder + QStringLiteral("/kavo-%1-%2.sock").arg(::getuid()).arg(folderDigest);
}

QString SingleInstance::configurationFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kavo");
}

QString SingleInstance::handOverLine(bool withRequests)
{
    const QString folder = QDir::toNativeSeparators(configurationFolder());
    if (!withRequests)
        return QStringLiteral("Kavo is already running with %1; its window was brought forward.").arg(folder);
    return QStringLiteral("Kavo is already running with %1; the request was handed to it.").arg(folder);
}

bool SingleInstance::claim(const QStringList& forward)
{
    if (m_name.isEmpty())
        return true; // no private folder for the socket: run on without one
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
