#include "design/EffectiveAppearance.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

// The desktop settings portal, as far as the colour scheme goes.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 1;

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(colorScheme);
        return QDBusVariant(QVariant());
    }

public:
    void change(uint scheme)
    {
        colorScheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")).send(signal);
    }
};

class TestEffectiveAppearance : public QObject
{
    Q_OBJECT
private slots:
    void userChoiceOverridesDesktop_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<int>("expected");
        const int light = int(KavoAppearance::Light);
        const int dark = int(KavoAppearance::Dark);
        QTest::newRow("system light") << light << "system" << light;
        QTest::newRow("system dark") << dark << "system" << dark;
        QTest::newRow("forced dark") << light << "dark" << dark;
        QTest::newRow("forced light") << dark << "light" << light;
        QTest::newRow("unknown word follows system") << dark << "Dark" << dark;
    }

    void userChoiceOverridesDesktop()
    {
        QFETCH(int, system);
        QFETCH(QString, preference);
        QFETCH(int, expected);
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(KavoAppearance(system));
        QSignalSpy changes(&appearance, &EffectiveAppearance::changed);
        appearance.applyPreference(preference);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(int(appearance.appearance()), expected);
    }

    void followsThePortal()
    {
        // The portal is a peer of its own on the bus, like the real one.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        if (!bus.isConnected())
            QSKIP("no session bus (run under dbus-run-session)");
        FakeSettingsPortal portal;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots));
        if (!bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
            QSKIP("a settings portal already runs on this bus");

        EffectiveAppearance appearance(true);
        QTRY_COMPARE(appearance.systemAppearance(), KavoAppearance::Dark);
        portal.change(2);
        QTRY_COMPARE(appearance.systemAppearance(), KavoAppearance::Light);
        portal.change(1);
        QTRY_COMPARE(appearance.appearance(), KavoAppearance::Dark);
        appearance.applyPreference(QStringLiteral("light"));
        QCOMPARE(appearance.appearance(), KavoAppearance::Light);
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }
};

KAVO_TEST(TestEffectiveAppearance)
#include "TestEffectiveAppearance.moc"
