#include "platform/SingleInstance.h"

#include "platform/Log.h"
#include "platform/PrivateTemp.h"
#include "platform/Sha256HexDigits.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcSingleInstance, "SingleInstance")

namespace {
constexpr int kConnectTimeoutMs = 500;
// How long one try for the lock waits before the socket is probed again.
constexpr int kLockProbeMs = 100;
// Well past the backend's bounded stop: a holder still there after this is stuck.
constexpr int kQuittingWaitMs = 20000;
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
// Enough of the folder's digest to tell folders apart while the path stays well within the
// length a socket address allows.
constexpr int kFolderDigestDigits = 16;
} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_lock(name.isEmpty() ? QString() : name + QStringLiteral(".lock"))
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
    // A running instance answers on the socket; one that is quitting has closed it but still
    // holds the lock until its backend has stopped. Between two starts at once, the one that
    // lost the lock finds the winner's socket on a later probe.
    const QDeadlineTimer deadline(kQuittingWaitMs);
    for (;;) {
        if (handOver(forward))
            return false;
        // Held for as long as this instance lives.
        const ExclusiveFileLock::Outcome locking = m_lock.tryLock(kLockProbeMs);
        if (locking == ExclusiveFileLock::Outcome::locked)
            break;
        if (locking == ExclusiveFileLock::Outcome::failed) {
            qCWarning(lcSingleInstance).noquote() << "cannot take" << m_lock.fileName() << m_lock.errorString();
            break;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcSingleInstance) << "the Kavo holding" << m_lock.fileName() << "did not end; running anyway";
            break;
        }
    }
    listen();
    return true;
}

void SingleInstance::stopTakingRequests()
{
    m_server.close();
}

bool SingleInstance::handOver(const QStringList& forward) const
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (!probe.waitForConnected(kConnectTimeoutMs))
        return false;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << forward;
    probe.write(payload);
    probe.waitForBytesWritten(kConnectTimeoutMs);
    probe.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    // Only this user may connect to the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name)) {
        QLocalServer::removeServer(m_name); // a stale socket of a crashed run
        if (!m_server.listen(m_name)) {
            qCWarning(lcSingleInstance) << "cannot listen:" << m_server.errorString();
            return;
        }
    }
    // Connected at the claim, before the application connects its own quit work (the backend's
    // stop), so a launch during that work finds the socket gone rather than handing over to an
    // instance that will never show a window again.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &SingleInstance::stopTakingRequests);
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
}
