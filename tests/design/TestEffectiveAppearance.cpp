#include "design/EffectiveAppearance.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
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

    // The look at start is the theme in the preferences file the backend keeps, whatever an
    // earlier version remembered elsewhere, read as far as the file reads.
    void startsInTheStoredChoice_data()
    {
        QTest::addColumn<int>("desktop");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");
        const int light = int(KavoAppearance::Light);
        const int dark = int(KavoAppearance::Dark);
        QTest::newRow("dark on a light desktop") << light << QByteArray(R"({"theme": "dark"})") << dark;
        QTest::newRow("light on a dark desktop") << dark << QByteArray(R"({"theme": "light"})") << light;
        QTest::newRow("the desktop's") << dark << QByteArray(R"({"theme": "system"})") << dark;
        QTest::newRow("no choice stored") << dark << QByteArray(R"({"b": 2})") << dark;
        QTest::newRow("no file") << dark << QByteArray() << dark;
        QTest::newRow("an invalid byte in another text") << light << QByteArray("{\"theme\": \"dark\", \"b\": \"\xff\"}") << dark;
        QTest::newRow("an invalid byte after a key") << light << QByteArray("{\"b\": \xff" "2, \"theme\": \"dark\"}") << dark;
        QTest::newRow("not an object") << dark << QByteArray(R"(["light"])") << dark;
        QTest::newRow("not a word") << dark << QByteArray(R"({"theme": 1})") << dark;
    }
    void startsInTheStoredChoice()
    {
        QFETCH(int, desktop);
        QFETCH(QByteArray, file);
        QFETCH(int, expected);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("app_prefs.json"));
        if (!file.isEmpty()) {
            QFile prefs(path);
            QVERIFY(prefs.open(QIODevice::WriteOnly));
            prefs.write(file);
        }
        // What an earlier version kept of the last choice applied has no say.
        UserDefaults::standard().setValue(QStringLiteral("kavo_theme_preference_v1"),
                                          expected == int(KavoAppearance::Dark) ? QStringLiteral("light") : QStringLiteral("dark"));
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(KavoAppearance(desktop));
        appearance.applyStoredPreference(path);
        QCOMPARE(int(appearance.appearance()), expected);
        UserDefaults::standard().remove(QStringLiteral("kavo_theme_preference_v1"));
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
