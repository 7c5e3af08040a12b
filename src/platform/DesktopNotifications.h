#pragma once

#include "platform/OwnedTask.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The desktop's notification service (org.freedesktop.Notifications) over D-Bus: shows a
// notification with actions, replaces one by its id, and reports the action a user chose.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    // The action key the service reports for a click on the notification itself.
    static inline const QString defaultActionKey = QStringLiteral("default");

    explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    // The one on the session bus.
    static DesktopNotifications& shared();

    // Whether a notification service answers on the bus (its capabilities could be read).
    QCoro::Task<bool> isServiceAvailable(CancelToken token);

    // Shows a notification, replacing `replacesID` when it is not 0. `actions` are pairs of key
    // and label. The service's id of the notification, or nothing when it did not answer.
    QCoro::Task<std::optional<uint>> notify(CancelToken token, uint replacesID, QString summary, QString body,
                                            QStringList actions, QVariantMap hints);

signals:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
};
