#include "platform/ReduceMotion.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");

// A desktop portal's settings on the session bus, with values the test sets.
class FakePortalSettings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QHash<QString, QVariant> values; // "namespace key" -> value

    void change(const QString& ns, const QString& key, const QVariant& value)
    {
        values.insert(ns + ' ' + key, value);
        emit SettingChanged(ns, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString& ns, const QString& key)
    {
        const auto it = values.constFind(ns + ' ' + key);
        if (it == values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        // Read answers with the value wrapped twice, as the portal does.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

signals:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

} // namespace

class TestReduceMotion : public QObject
{
    Q_OBJECT
private slots:
    // One portal setting → what it says (-1 = says nothing).
    void settingMeaning_data()
    {
        QTest::addColumn<QString>("ns");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("freedesktop reduce") << kAppearance << "reduced-motion" << QVariant(1u) << 1;
        QTest::newRow("freedesktop no preference") << kAppearance << "reduced-motion" << QVariant(0u) << 0;
        QTest::newRow("freedesktop wrapped twice")
            << kAppearance << "reduced-motion" << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))
            << 1;
        QTest::newRow("freedesktop text") << kAppearance << "reduced-motion" << QVariant("1") << -1;
        QTest::newRow("gnome animations off") << kGnome << "enable-animations" << QVariant(false) << 1;
        QTest::newRow("gnome animations on") << kGnome << "enable-animations" << QVariant(true) << 0;
        QTest::newRow("gnome not a bool") << kGnome << "enable-animations" << QVariant(0) << -1;
        QTest::newRow("kde factor zero") << kKde << "AnimationDurationFactor" << QVariant(0.0) << 1;
        QTest::newRow("kde factor normal") << kKde << "AnimationDurationFactor" << QVariant(1.0) << 0;
        QTest::newRow("kde garbage") << kKde << "AnimationDurationFactor" << QVariant("fast") << -1;
        QTest::newRow("other key") << kAppearance << "color-scheme" << QVariant(1u) << -1;
    }

    void settingMeaning()
    {
        QFETCH(QString, ns);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        const std::optional<bool> result = ReduceMotion::reduceMotionFromSetting(ns, key, value);
        QCOMPARE(result ? int(*result) : -1, expected);
    }

    void offUntilToldAndSignalsOnlyOnChange()
    {
        ReduceMotion reader;
        QVERIFY(!reader.enabled());
        QSignalSpy spy(&reader, &ReduceMotion::enabledChanged);
        QVERIFY(reader.applySetting(kGnome, "enable-animations", false));
        QVERIFY(reader.enabled());
        QVERIFY(reader.applySetting(kGnome, "enable-animations", false));
        QCOMPARE(spy.count(), 1);
        QVERIFY(!reader.applySetting(kGnome, "cursor-size", 24));
        QCOMPARE(spy.count(), 1);
    }

    // The freedesktop setting wins over a desktop's own one; the override wins over both.
    void precedence()
    {
        ReduceMotion reader;
        reader.applySetting(kKde, "AnimationDurationFactor", 0.0);
        QVERIFY(reader.enabled());
        reader.applySetting(kAppearance, "reduced-motion", 0u);
        QVERIFY(!reader.enabled());
        reader.setOverride(true);
        QVERIFY(reader.enabled());
        reader.setOverride(std::nullopt);
        QVERIFY(!reader.enabled());
    }

    // Against a portal on the session bus: the initial read, then its change signal.
    void followsPortal()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus");
        FakePortalSettings portal;
        portal.values.insert(kGnome + " enable-animations", false);
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));
        ReduceMotion reader;
        QSignalSpy spy(&reader, &ReduceMotion::enabledChanged);
        reader.start();
        QVERIFY(!reader.enabled()); // never waits for the answer
        QTRY_VERIFY(reader.enabled());
        portal.change(kAppearance, "reduced-motion", 0u);
        QTRY_VERIFY(!reader.enabled());
        QCOMPARE(spy.count(), 2);
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
    }

    // Without a portal on the bus the shared reader stays off and nothing blocks.
    void sharedReaderWithoutPortal()
    {
        QVERIFY(!ReduceMotion::isEnabled());
        QTest::qWait(50);
        QVERIFY(!ReduceMotion::isEnabled());
    }
};

KAVO_TEST(TestReduceMotion)
#include "TestReduceMotion.moc"
