#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// Whether this computer has a usable network path, followed live: `updated` says so once soon
// after `start()` and again whenever the routes or links change. Lives on the GUI thread.
class NetworkPath : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<NetworkPath>()>;

    using QObject::QObject;

    virtual void start() = 0;

    // The path the features follow; tests install their own (see `setFactory`).
    static std::unique_ptr<NetworkPath> make();
    static void setFactory(Factory factory);

signals:
    void updated(bool satisfied);
};

// The kernel's routing table: the path is usable while a default route (IPv4 or IPv6) leads
// over an interface other than loopback that is not down. Route and link changes arrive over a
// netlink socket, so nothing polls.
class KernelNetworkPath final : public NetworkPath
{
    Q_OBJECT
public:
    using OperState = std::function<QByteArray(const QString& interfaceName)>;

    explicit KernelNetworkPath(QObject* parent = nullptr);
    ~KernelNetworkPath() override;

    void start() override;

    // The rule over the texts of /proc/net/route and /proc/net/ipv6_route and an interface's
    // operstate as /sys/class/net gives it. Tables that cannot be read at all (both empty) say
    // nothing against the path, so they count as usable.
    static bool hasUsableDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes,
                                      const OperState& operState);
    // The same over this computer's tables.
    static bool readKernelTables();

private:
    void watchChanges();
    void drainChanges();
    void report();

    int m_socket = -1;
    QSocketNotifier* m_notifier = nullptr;
};
