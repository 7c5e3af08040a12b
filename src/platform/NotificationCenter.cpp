#include "platform/NotificationCenter.h"

#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QMutex>

namespace {
QMutex& channelMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

NotificationCenter::NotificationCenter(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<Notification>();
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* instance = new NotificationCenter(QCoreApplication::instance());
    return *instance;
}

NotificationCenter::Channel* NotificationCenter::channel(const QString& name)
{
    QMutexLocker lock(&channelMutex());
    auto it = m_channels.find(name);
    if (it == m_channels.end())
        it = m_channels.insert(name, new Channel(this));
    return *it;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, QObject* sender)
{
    emit channel(name)->posted(Notification{name, sender, userInfo});
}

QMetaObject::Connection NotificationCenter::addObserver(const QString& name, const QObject* context,
                                                        std::function<void(const Notification&)> handler)
{
    return connect(channel(name), &Channel::posted, context, std::move(handler));
}

void NotificationCenter::removeObserver(const QMetaObject::Connection& connection)
{
    QObject::disconnect(connection);
}

void Notifications::post(const QString& name, const QVariantMap& userInfo, QObject* sender)
{
    NotificationCenter::defaultCenter().post(name, userInfo, sender);
}

QMetaObject::Connection Notifications::addObserver(const QString& name, const QObject* context,
                                                   std::function<void(const Notification&)> handler)
{
    return NotificationCenter::defaultCenter().addObserver(name, context, std::move(handler));
}

void Notifications::removeObserver(const QMetaObject::Connection& connection)
{
    NotificationCenter::removeObserver(connection);
}
