#include "app/AwaitTask.h"
#include "app/PreferenceSecrets.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// Secrets the user types go to the backend once; neither the mirror nor a load holds them again.
class TestPreferenceSecrets : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

    static QJsonObject parsed(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

    static bool loadSecretsModel(PreferencesViewModel& model, BackendEndpoint* endpoint)
    {
        QSignalSpy finished(&model, &PreferencesViewModel::loadFinished);
        model.loadPreferences(endpoint);
        return finished.wait(30000);
    }

    static std::optional<bool> saveSecretsAndWait(PreferencesViewModel& model, const QJsonObject& changes)
    {
        return awaitTask<bool>([&](CancelToken t) { return model.saveAndWait(t, changes); });
    }

    // The values the given keys hold in the model, absent keys left out.
    static QJsonObject heldValues(const PreferencesViewModel& model, const QJsonObject& keysOf)
    {
        QJsonObject held;
        for (auto it = keysOf.begin(); it != keysOf.end(); ++it) {
            if (const std::optional<QJsonValue> value = model.preferenceRawValue(it.key()))
                held.insert(it.key(), *value);
        }
        return held;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void withoutSecrets_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("model api key") << QByteArray(R"({"backend_api_key":"k","backend_api_key_clear":true,"backend_base_url":"u"})")
                                       << QByteArray(R"({"backend_base_url":"u"})");
        QTest::newRow("search keys") << QByteArray(R"({"_config_search":{"brave_api_key":"k","tavily_api_key_clear":true,"brave_api_key_set":true,"engine":"e"}})")
                                     << QByteArray(R"({"_config_search":{"brave_api_key_set":true,"engine":"e"}})");
        QTest::newRow("knowledge key") << QByteArray(R"({"_config_knowledge":{"firecrawl_api_key":"k","enabled":true}})")
                                       << QByteArray(R"({"_config_knowledge":{"enabled":true}})");
        QTest::newRow("bot token") << QByteArray(R"({"_config_messaging":{"token":"not a secret here","discord":{"token":"k","prefix":"!"}}})")
                                   << QByteArray(R"({"_config_messaging":{"token":"not a secret here","discord":{"prefix":"!"}}})");
        QTest::newRow("mail passwords") << QByteArray(R"({"_config_email":{"accounts":[{"id":"a","password":"k"},{"id":"b"},3]}})")
                                        << QByteArray(R"({"_config_email":{"accounts":[{"id":"a"},{"id":"b"},3]}})");
        QTest::newRow("odd shapes") << QByteArray(R"({"_config_search":"flat","_config_messaging":{"discord":[1]},"_config_email":{"accounts":{"password":"x"}}})")
                                    << QByteArray(R"({"_config_search":"flat","_config_messaging":{"discord":[1]},"_config_email":{"accounts":{"password":"x"}}})");
    }
    void withoutSecrets()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, kept);
        QCOMPARE(PreferenceSecrets::withoutSecrets(parsed(given)), parsed(kept));
    }

    // Against the stand-in: the mirror drops the secret at once, the backend keeps it and a load
    // reports only "<name>_set".
    void secretsStayWithTheBackend_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QByteArray>("mirror");  // what the changed keys hold in the mirror after the save
        QTest::addColumn<QByteArray>("loaded");  // what they hold after a fresh load
        QTest::newRow("model api key") << QByteArray(R"({"backend_api_key":"s3cret-model","use_external_backend":true})")
                                       << QByteArray(R"({"use_external_backend":true})")
                                       << QByteArray(R"({"backend_api_key_set":true,"use_external_backend":true})");
        QTest::newRow("search key") << QByteArray(R"({"_config_search":{"engine":"searx","brave_api_key":"s3cret-brave"}})")
                                    << QByteArray(R"({"_config_search":{"engine":"searx","use_local_docker":false}})")
                                    << QByteArray(R"({"_config_search":{"engine":"searx","brave_api_key_set":true,"tavily_api_key_set":false,"use_local_docker":false}})");
        QTest::newRow("bot token") << QByteArray(R"({"_config_messaging":{"enabled":true,"discord":{"prefix":"!","token":"s3cret-bot"}}})")
                                   << QByteArray(R"({"_config_messaging":{"enabled":true,"discord":{"prefix":"!"}}})")
                                   << QByteArray(R"({"_config_messaging":{"enabled":true,"discord":{"prefix":"!","token_set":true}}})");
        QTest::newRow("mail password") << QByteArray(R"({"_config_email":{"accounts":[{"id":"a","password":"s3cret-pw"},{"id":"b"}]}})")
                                       << QByteArray(R"({"_config_email":{"accounts":[{"id":"a"},{"id":"b"}]}})")
                                       << QByteArray(R"({"_config_email":{"accounts":[{"id":"a","password_set":true},{"id":"b","password_set":false}]}})");
    }
    void secretsStayWithTheBackend()
    {
        QFETCH(QByteArray, change);
        QFETCH(QByteArray, mirror);
        QFETCH(QByteArray, loaded);
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        PreferencesViewModel model;
        QVERIFY(loadSecretsModel(model, &endpoint));
        const QJsonObject changes = parsed(change);
        QCOMPARE(saveSecretsAndWait(model, changes), std::optional<bool>(true));
        QCOMPARE(heldValues(model, changes), parsed(mirror));
        QVERIFY(!QJsonDocument(model.prefs()).toJson().contains("s3cret"));

        PreferencesViewModel fresh;
        QVERIFY(loadSecretsModel(fresh, &endpoint));
        const QJsonObject expected = parsed(loaded);
        QCOMPARE(heldValues(fresh, expected), expected);
        QVERIFY(!QJsonDocument(fresh.prefs()).toJson().contains("s3cret"));
    }

    // A pane saves a section from the mirror again: the backend keeps the key it was given once,
    // and a clear is a one-off command that the mirror does not keep either.
    void laterSectionSavesKeepTheStoredSecret()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        PreferencesViewModel model;
        QVERIFY(loadSecretsModel(model, &endpoint));
        const QString key = QStringLiteral("_config_knowledge");
        QCOMPARE(saveSecretsAndWait(model, {{key, QJsonObject{{"enabled", true}, {"firecrawl_api_key", "fc-key"}}}}),
                 std::optional<bool>(true));
        QVERIFY(loadSecretsModel(model, &endpoint));
        QCOMPARE(model.preferenceValue(key), QJsonObject({{"enabled", true}, {"firecrawl_api_key_set", true}}));

        QJsonObject section = model.preferenceValue(key);
        section.insert("max_original_mb", 300);
        QCOMPARE(saveSecretsAndWait(model, {{key, section}}), std::optional<bool>(true));
        QVERIFY(loadSecretsModel(model, &endpoint));
        QCOMPARE(model.preferenceValue(key),
                 QJsonObject({{"enabled", true}, {"firecrawl_api_key_set", true}, {"max_original_mb", 300}}));

        QCOMPARE(saveSecretsAndWait(model, {{key, QJsonObject{{"firecrawl_api_key_clear", true}}}}), std::optional<bool>(true));
        QVERIFY(!model.preferenceValue(key).contains("firecrawl_api_key_clear"));
        QVERIFY(loadSecretsModel(model, &endpoint));
        QCOMPARE(model.preferenceValue(key),
                 QJsonObject({{"enabled", true}, {"firecrawl_api_key_set", false}, {"max_original_mb", 300}}));
    }

    // What goes over the wire: the save that sets a secret carries it, no later save of the
    // section built from the mirror does; a refused save does not bring it back either.
    void laterSavesNeverCarryTheSecret()
    {
        int status = 200;
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::json(status, R"({"ok":true})"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        const QJsonObject first{{"_config_search", QJsonObject{{"engine", "searx"}, {"tavily_api_key", "tv-key"}}},
                                {"backend_api_key", "sk-key"}};
        QCOMPARE(saveSecretsAndWait(model, first), std::optional<bool>(true));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(server.requests.last().body).object(), first);

        QJsonObject section = model.preferenceValue("_config_search");
        section.insert("fallback", true);
        model.savePreferences({{"_config_search", section}});
        status = 500;
        QCOMPARE(saveSecretsAndWait(model, {{"_config_search", QJsonObject{{"engine", "brave"}}}}), std::optional<bool>(false));
        QCOMPARE(server.requests.size(), 3);
        for (qsizetype i = 1; i < server.requests.size(); ++i) {
            QVERIFY(!server.requests.at(i).body.contains("tv-key"));
            QVERIFY(!server.requests.at(i).body.contains("sk-key"));
        }
        QCOMPARE(model.preferenceValue("_config_search"), QJsonObject({{"engine", "searx"}, {"fallback", true}}));
        QVERIFY(!model.preferenceRawValue("backend_api_key"));
    }
};

KAVO_TEST(TestPreferenceSecrets)
#include "TestPreferenceSecrets.moc"
