#include "platform/NetworkPath.h"

#include <QFile>
#include <QIODevice>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Route flags of <linux/route.h>.
constexpr quint32 kRouteUp = 0x0001;
constexpr quint32 kRouteReject = 0x0200;

NetworkPath::Factory& networkPathFactory()
{
    static NetworkPath::Factory factory;
    return factory;
}

QByteArray readProcText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool interfaceCarries(const QByteArray& name, const KernelNetworkPath::OperState& operState)
{
    if (name.isEmpty() || name == "lo")
        return false;
    // Virtual interfaces often report "unknown"; a missing file says nothing against it.
    const QByteArray state = operState(QString::fromLatin1(name)).trimmed();
    return state.isEmpty() || state == "up" || state == "unknown";
}

bool isAllZeroHex(const QByteArray& field)
{
    return !field.isEmpty() && field.count('0') == field.size();
}

bool usableFlags(const QByteArray& hex)
{
    bool ok = false;
    const quint32 flags = hex.toUInt(&ok, 16);
    return ok && (flags & kRouteUp) && !(flags & kRouteReject);
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ..., under a header line.
bool ipv4HasDefault(const QByteArray& table, const KernelNetworkPath::OperState& operState)
{
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8)
            continue;
        if (isAllZeroHex(fields[1]) && isAllZeroHex(fields[7]) && usableFlags(fields[3])
            && interfaceCarries(fields[0], operState))
            return true;
    }
    return false;
}

// Destination, its prefix length, source, its prefix length, next hop, metric, references, use,
// flags, interface; no header.
bool ipv6HasDefault(const QByteArray& table, const KernelNetworkPath::OperState& operState)
{
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10)
            continue;
        if (isAllZeroHex(fields[0]) && isAllZeroHex(fields[1]) && usableFlags(fields[8])
            && interfaceCarries(fields[9], operState))
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<NetworkPath> NetworkPath::make()
{
    if (const Factory& factory = networkPathFactory())
        return factory();
    return std::make_unique<KernelNetworkPath>();
}

void NetworkPath::setFactory(Factory factory)
{
    networkPathFactory() = std::move(factory);
}

KernelNetworkPath::KernelNetworkPath(QObject* parent) : NetworkPath(parent) {}

KernelNetworkPath::~KernelNetworkPath()
{
    delete m_notifier;
    if (m_socket >= 0)
        ::close(m_socket);
}

bool KernelNetworkPath::hasUsableDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes,
                                              const OperState& operState)
{
    if (ipv4Routes.trimmed().isEmpty() && ipv6Routes.trimmed().isEmpty())
        return true;
    return ipv4HasDefault(ipv4Routes, operState) || ipv6HasDefault(ipv6Routes, operState);
}

bool KernelNetworkPath::readKernelTables()
{
    return hasUsableDefaultRoute(readProcText(QStringLiteral("/proc/net/route")),
                                 readProcText(QStringLiteral("/proc/net/ipv6_route")), [](const QString& name) {
                                     return readProcText(QStringLiteral("/sys/class/net/%1/operstate").arg(name));
                                 });
}

void KernelNetworkPath::start()
{
    if (m_socket < 0)
        watchChanges();
    // The first update comes from the event loop, as every later one does.
    QTimer::singleShot(0, this, &KernelNetworkPath::report);
}

void KernelNetworkPath::watchChanges()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return; // the first reading stands
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    m_socket = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KernelNetworkPath::drainChanges);
}

void KernelNetworkPath::drainChanges()
{
    // The messages only say that something changed; the tables say what holds now.
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        break;
    }
    report();
}

void KernelNetworkPath::report()
{
    emit updated(readKernelTables());
}
