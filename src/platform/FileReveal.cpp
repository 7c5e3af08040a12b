#include "platform/FileReveal.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

KAVO_LOGGING_CATEGORY(lcFileReveal, "FileReveal")

namespace {

std::function<void(const QString&)>& testHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}

void openContainingFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qCWarning(lcFileReveal) << "could not open the containing folder of" << Log::privateValue(path);
}

} // namespace

void FileReveal::reveal(const QString& absolutePath)
{
    if (testHandler()) {
        testHandler()(absolutePath);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(absolutePath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [absolutePath](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            openContainingFolder(absolutePath);
        w->deleteLater();
    });
}

void FileReveal::setHandlerForTesting(std::function<void(const QString&)> handler)
{
    testHandler() = std::move(handler);
}
