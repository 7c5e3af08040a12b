#include "platform/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <memory>

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
// Desktops drop a notification after their own time-out; -1 asks for that default.
constexpr int kServerDefaultTimeout = -1;

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    m_bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface, QStringLiteral("NotificationClosed"),
                  this, SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifications& DesktopNotifications::shared()
{
    static DesktopNotifications* instance = new DesktopNotifications(QDBusConnection::sessionBus());
    return *instance;
}

QCoro::Task<bool> DesktopNotifications::isServiceAvailable(CancelToken token)
{
    if (!m_bus.isConnected())
        co_return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                             kNotificationsInterface, QStringLiteral("GetCapabilities"));
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(call));
    if (!watcher->isFinished())
        co_await token.signal(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return !watcher->isError();
}

QCoro::Task<std::optional<uint>> DesktopNotifications::notify(CancelToken token, uint replacesID, QString summary,
                                                              QString body, QStringList actions, QVariantMap hints)
{
    if (!m_bus.isConnected())
        co_return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                                       QStringLiteral("Notify"));
    call << QStringLiteral("Kavo") << replacesID << QStringLiteral("kavo") << summary << body << actions << hints
         << kServerDefaultTimeout;
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(call));
    if (!watcher->isFinished())
        co_await token.signal(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError())
        co_return std::nullopt;
    const uint id = reply.value();
    co_return id;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    emit actionInvoked(id, actionKey);
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    emit notificationClosed(id, reason);
}
