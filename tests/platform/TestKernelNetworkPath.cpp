#include "platform/NetworkPath.h"
#include "support/TestRegistry.h"

#include <QByteArray>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kIpv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

QByteArray ipv4Route(const char* iface, const char* destination, const char* flags, const char* mask)
{
    return QByteArray(iface) + '\t' + destination + "\t010200C0\t" + flags + "\t0\t0\t0\t" + mask + "\t0\t0\t0\n";
}

QByteArray ipv6Route(const char* destination, const char* prefix, const char* flags, const char* iface)
{
    return QByteArray(destination) + ' ' + prefix + " 00000000000000000000000000000000 00 "
        + "fd000000000000000000000000000001 00000400 00000002 00000000 " + flags + "     " + iface + '\n';
}

const char* const kAnywhere6 = "00000000000000000000000000000000";
// What a network namespace with only loopback holds: IPv6's unreachable entries on lo.
const QByteArray kLoopbackOnly6 = ipv6Route(kAnywhere6, "00", "00200200", "lo")
    + ipv6Route("00000000000000000000000000000001", "80", "80200001", "lo");

} // namespace

class TestKernelNetworkPath : public QObject
{
    Q_OBJECT
private slots:
    void aDefaultRouteOverALiveInterfaceIsAPath_data()
    {
        QTest::addColumn<QByteArray>("ipv4");
        QTest::addColumn<QByteArray>("ipv6");
        QTest::addColumn<QString>("downInterface");
        QTest::addColumn<bool>("satisfied");
        const QByteArray lan = ipv4Route("eth0", "000200C0", "0001", "00FFFFFF");
        const QByteArray gateway = ipv4Route("eth0", "00000000", "0003", "00000000");
        QTest::newRow("default over a virtual interface") << kIpv4Header + gateway + lan << kLoopbackOnly6 << QString() << true;
        QTest::newRow("only loopback") << kIpv4Header << kLoopbackOnly6 << QString() << false;
        QTest::newRow("a local network without a default route") << kIpv4Header + lan << kLoopbackOnly6 << QString() << false;
        QTest::newRow("an IPv6 default route only")
            << kIpv4Header << ipv6Route(kAnywhere6, "00", "00000003", "wlan0") + kLoopbackOnly6 << QString() << true;
        QTest::newRow("a default route that rejects")
            << kIpv4Header + ipv4Route("eth0", "00000000", "0201", "00000000") << kLoopbackOnly6 << QString() << false;
        QTest::newRow("a default route over loopback")
            << kIpv4Header + ipv4Route("lo", "00000000", "0001", "00000000") << kLoopbackOnly6 << QString() << false;
        QTest::newRow("a default route over an interface that is down")
            << kIpv4Header + gateway << kLoopbackOnly6 << QStringLiteral("eth0") << false;
        QTest::newRow("a default with a narrower mask is no default")
            << kIpv4Header + ipv4Route("eth0", "00000000", "0003", "000000FF") << kLoopbackOnly6 << QString() << false;
        QTest::newRow("no table to read says nothing against it") << QByteArray() << QByteArray() << QString() << true;
    }

    void aDefaultRouteOverALiveInterfaceIsAPath()
    {
        QFETCH(QByteArray, ipv4);
        QFETCH(QByteArray, ipv6);
        QFETCH(QString, downInterface);
        QFETCH(bool, satisfied);
        // A virtual interface says "unknown"; a missing state file says nothing.
        const QMap<QString, QByteArray> states{{QStringLiteral("eth0"), "unknown\n"}, {QStringLiteral("lo"), "unknown\n"}};
        const auto operState = [&](const QString& name) { return name == downInterface ? QByteArray("down\n") : states.value(name); };
        QCOMPARE(KernelNetworkPath::hasUsableDefaultRoute(ipv4, ipv6, operState), satisfied);
    }

    // The machine's own path, whatever it is: one update, from the event loop, as the tables say.
    void reportsTheKernelTablesOnceStarted()
    {
        KernelNetworkPath path;
        QSignalSpy updates(&path, &NetworkPath::updated);
        path.start();
        QCOMPARE(updates.count(), 0);
        QTRY_VERIFY(updates.count() >= 1);
        QCOMPARE(updates.first().first().toBool(), KernelNetworkPath::readKernelTables());
    }
};

KAVO_TEST(TestKernelNetworkPath)
#include "TestKernelNetworkPath.moc"
