#pragma once

#include "platform/Notifications.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// Named in-process notifications ("kavo.*"). Observers are bound to a context object:
// they are called on that object's thread and dropped when it is destroyed.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    explicit NotificationCenter(QObject* parent = nullptr);

    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {}, QObject* sender = nullptr);

    QMetaObject::Connection addObserver(const QString& name, const QObject* context,
                                        std::function<void(const Notification&)> handler);

    static void removeObserver(const QMetaObject::Connection& connection);

private:
    class Channel;
    Channel* channel(const QString& name);

    QHash<QString, Channel*> m_channels;
};

class NotificationCenter::Channel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void posted(const Notification& notification);
};
