#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

// One posted notification: its name, who posted it (may be null) and its user info.
struct Notification
{
    QString name;
    QPointer<QObject> sender;
    QVariantMap userInfo;
};

// The application's named notifications ("kavo.*") on the default center, for code that posts
// and observes without a center of its own. Observers are bound to a context object: they are
// called on that object's thread and dropped when it is destroyed.
class Notifications
{
public:
    static void post(const QString& name, const QVariantMap& userInfo = {}, QObject* sender = nullptr);

    static QMetaObject::Connection addObserver(const QString& name, const QObject* context,
                                               std::function<void(const Notification&)> handler);

    static void removeObserver(const QMetaObject::Connection& connection);
};
