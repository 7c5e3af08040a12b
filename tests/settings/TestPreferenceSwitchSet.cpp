#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/PreferenceSwitchSet.h"
#include "settings/StandinTestRoutes.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Declared switches against the stand-in: what loading shows and leaves alone, each way of
// saving, and a refused save putting the stored value back with the declared text.
class TestPreferenceSwitchSet : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QJsonObject storedPreferences()
    {
        QJsonObject reply;
        callStandinRoute(m_backend, "GET", QStringLiteral("/preferences"), {}, &reply);
        return reply;
    }

    void loadStore(PreferencesViewModel& store)
    {
        store.setBackend(m_endpoint.get());
        QSignalSpy loaded(&store, &PreferencesViewModel::loadFinished);
        store.loadPreferences(m_endpoint.get());
        QVERIFY(loaded.wait(30000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(PythonBackend::State::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void loadShowsStoredOrDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("shown");
        QTest::newRow("stored on") << "switch_load_a" << false << QJsonValue(true) << true;
        QTest::newRow("stored off, default on") << "switch_load_b" << true << QJsonValue(false) << false;
        QTest::newRow("absent, default on") << "switch_load_c" << true << QJsonValue(QJsonValue::Undefined) << true;
    }

    void loadShowsStoredOrDefault()
    {
        QFETCH(QString, key);
        QFETCH(bool, defaultValue);
        QFETCH(QJsonValue, stored);
        QFETCH(bool, shown);
        if (!stored.isUndefined())
            QCOMPARE(callStandinRoute(m_backend, "POST", QStringLiteral("/preferences"), QJsonObject{{key, stored}}), 200);
        PreferencesViewModel store;
        loadStore(store);
        PreferenceSwitchSet switches(&store);
        bool value = !defaultValue;
        switches.add({key, defaultValue, QStringLiteral("Label")}, value);
        QCOMPARE(value, defaultValue);
        QCOMPARE(switches.label(key), QStringLiteral("Label"));

        QSignalSpy changed(&switches, &PreferenceSwitchSet::changed);
        switches.load();
        QCOMPARE(value, shown);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!switches.isLoading());
        // Loading wrote nothing back.
        QCOMPARE(storedPreferences().value(key), stored);
    }

    void saveAsDeclared_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("awaited");
        QTest::addColumn<QString>("refusalText");
        QTest::addColumn<bool>("refused");
        QTest::newRow("immediate") << "skills_curator_dry_run" << false << QString() << false;
        QTest::newRow("awaited, accepted") << "include_cli_tools" << true << QStringLiteral("Could not save.") << false;
        // The stand-in turns this on only with the owner's proof, which this save lacks.
        QTest::newRow("awaited, refused, with text") << "allow_app_automation" << true << QStringLiteral("Could not turn on app control.")
                                                     << true;
        QTest::newRow("awaited, refused, no text") << "_config_debug_enabled" << true << QString() << true;
    }

    void saveAsDeclared()
    {
        QFETCH(QString, key);
        QFETCH(bool, awaited);
        QFETCH(QString, refusalText);
        QFETCH(bool, refused);
        QCOMPARE(callStandinRoute(m_backend, "POST", QStringLiteral("/preferences"), QJsonObject{{key, false}}), 200);
        PreferencesViewModel store;
        loadStore(store);
        PreferenceSwitchSet switches(&store);
        bool value = false;
        int accepted = 0;
        PreferenceSwitch declaration{key, false, QStringLiteral("Label"),
                                     awaited ? PreferenceSwitch::Saving::Awaited : PreferenceSwitch::Saving::Immediate, refusalText,
                                     [&accepted] { ++accepted; }};
        switches.add(declaration, value);
        switches.load();

        QSignalSpy changed(&switches, &PreferenceSwitchSet::changed);
        QSignalSpy finished(&switches, &PreferenceSwitchSet::saveFinished);
        if (refused)
            QTest::ignoreMessage(QtCriticalMsg, "saveAndWait HTTP 403 for /preferences");
        switches.set(key, true);
        // Shown at once, before any answer.
        QVERIFY(value);
        QCOMPARE(changed.count(), 1);
        if (!awaited) {
            QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value(key) == QJsonValue(true), 20000);
            QCOMPARE(finished.count(), 0);
            QCOMPARE(accepted, 0);
            return;
        }
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toString(), key);
        QCOMPARE(value, !refused);
        QCOMPARE(accepted, refused ? 0 : 1);
        QCOMPARE(switches.refusal(key), refused ? refusalText : QString());
        QCOMPARE(changed.count(), refused ? 2 : 1);
        QCOMPARE(storedPreferences().value(key), QJsonValue(!refused));
        QCOMPARE(store.preferenceBool(key, true), !refused);
        if (refused) {
            // Switching again clears the old refusal until the new answer.
            QTest::ignoreMessage(QtCriticalMsg, "saveAndWait HTTP 403 for /preferences");
            switches.set(key, true);
            QVERIFY(switches.refusal(key).isEmpty());
            QVERIFY(finished.wait(30000));
            QCOMPARE(switches.refusal(key), refusalText);
        }
    }

    // The same value, an unknown key, or a change while loading saves nothing.
    void setIgnoresNoChange()
    {
        PreferencesViewModel store;
        loadStore(store);
        PreferenceSwitchSet switches(&store);
        bool value = false;
        switches.add({QStringLiteral("switch_unchanged"), false, QStringLiteral("Label")}, value);
        switches.load();
        QSignalSpy changed(&switches, &PreferenceSwitchSet::changed);
        switches.set(QStringLiteral("switch_unchanged"), false);
        switches.set(QStringLiteral("switch_unknown"), true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!value);
        QVERIFY(!storedPreferences().contains(QStringLiteral("switch_unknown")));
        QVERIFY(switches.declaration(QStringLiteral("switch_unknown")) == nullptr);
    }
};

KAVO_TEST(TestPreferenceSwitchSet)
#include "TestPreferenceSwitchSet.moc"
