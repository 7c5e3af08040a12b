#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QTest>

using OutcomeKind = CapabilityEnableOutcome::Kind;
Q_DECLARE_METATYPE(CapabilityEnableOutcome)

namespace QTest {
template<>
inline char* toString(const CapabilityEnableOutcome& outcome)
{
    return qstrdup(qPrintable(QStringLiteral("%1 %2").arg(int(outcome.kind)).arg(outcome.message)));
}
} // namespace QTest

class TestCapabilityPreferenceSwitching : public QObject
{
    Q_OBJECT
private:
    static CapabilityEnableOffer offer(const QString& pref, const QStringList& also = {})
    {
        return CapabilityEnableOffer{pref, also, QStringLiteral("Enable"), {}};
    }

    StandinBackend m_backend;
    StaticBackendEndpoint* m_endpoint = nullptr;
    std::shared_ptr<ScriptedOwnerAuthenticator> m_auth;
    std::shared_ptr<DeviceOwnerAuthenticator> m_previousAuth;
    int m_notifications = 0;

    CapabilityEnableOutcome enable(const CapabilityEnableOffer& offer, BackendEndpoint* endpoint = nullptr)
    {
        BackendEndpointRef target = endpoint ? endpoint : m_endpoint;
        return awaitTask<CapabilityEnableOutcome>([&](CancelToken token) { return enableCapabilityOffer(token, offer, target); })
            .value_or(CapabilityEnableOutcome::failure(QStringLiteral("test timed out")));
    }
    // Stored state as the owner left it: sent with the owner's proof.
    bool post(const QJsonObject& updates)
    {
        BackendEndpointRef target = m_endpoint;
        return awaitTask<bool>([&](CancelToken token) { return postCapabilityPreferences(token, updates, target, true); })
            .value_or(false);
    }
    QJsonObject prefs()
    {
        BackendEndpointRef target = m_endpoint;
        return awaitTask<std::optional<QJsonObject>>([&](CancelToken token) { return fetchCapabilityPreferences(token, target); })
            .value_or(std::nullopt)
            .value_or(QJsonObject());
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_TEST_PLAYWRIGHT", "ready");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = new StaticBackendEndpoint(m_backend.baseUrl(), m_backend.token(), this);
        Notifications::addObserver(QString::fromLatin1(kCapabilityPrefsDidChange), this,
                                   [this](const Notification&) { ++m_notifications; });
    }

    void init()
    {
        m_auth = std::make_shared<ScriptedOwnerAuthenticator>();
        m_previousAuth = DeviceOwnerAuthenticator::setCurrent(m_auth);
        QVERIFY(post(jsonObject("{\"include_cli_tools\":false,\"allow_shell_execute\":false,\"allow_app_automation\":false,"
                                "\"allow_web_act_scripts\":false,\"allow_local_transcription\":false,"
                                "\"_config_web_act\":{\"enabled\":true}}")));
        m_notifications = 0;
    }
    void cleanup() { DeviceOwnerAuthenticator::setCurrent(m_previousAuth); }

    void prefValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << QByteArray("{\"v\":true}") << true;
        QTest::newRow("false") << QByteArray("{\"v\":false}") << false;
        QTest::newRow("one") << QByteArray("{\"v\":1}") << true;
        QTest::newRow("zero") << QByteArray("{\"v\":0}") << false;
        QTest::newRow("text true") << QByteArray("{\"v\":\"true\"}") << false;
        QTest::newRow("null") << QByteArray("{\"v\":null}") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
    }
    void prefValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, on);
        QCOMPARE(capabilityPrefIsOn(jsonObject(json).value(QStringLiteral("v"))), on);
    }

    void keysAndCompanions()
    {
        QCOMPARE(CapabilityEnableOffer::keysToEnable(offer("include_cli_tools", {"allow_shell_execute", "allow_shell_execute", "nope"})),
                 (QStringList{"include_cli_tools", "allow_shell_execute"}));
        const CapabilityEnableOffer cli = offer("include_cli_tools", {"allow_shell_execute"});
        QVERIFY(CapabilityEnableOffer::onlyCompanionsOff(cli, jsonObject("{\"include_cli_tools\":true}")));
        QVERIFY(!CapabilityEnableOffer::onlyCompanionsOff(cli, jsonObject("{\"include_cli_tools\":true,\"allow_shell_execute\":true}")));
        QVERIFY(!CapabilityEnableOffer::onlyCompanionsOff(cli, jsonObject("{\"allow_shell_execute\":true}")));
    }

    void enablesMainKeyAndCompanionAfterOneCheck()
    {
        m_auth->answers = {true};
        QCOMPARE(enable(offer("include_cli_tools", {"allow_shell_execute"})), CapabilityEnableOutcome::of(OutcomeKind::enabled));
        QCOMPARE(m_auth->reasons, QStringList{"Enable shell command execution"});
        const QJsonObject stored = prefs();
        QCOMPARE(stored.value("include_cli_tools"), QJsonValue(true));
        QCOMPARE(stored.value("allow_shell_execute"), QJsonValue(true));
        QCOMPARE(m_notifications, 1);
    }

    void companionAloneIsLeftToSettings()
    {
        QVERIFY(post(jsonObject("{\"include_cli_tools\":true}")));
        QCOMPARE(enable(offer("include_cli_tools", {"allow_shell_execute"})), CapabilityEnableOutcome::of(OutcomeKind::companionSettingsOnly));
        QVERIFY(m_auth->reasons.isEmpty());
        QCOMPARE(prefs().value("allow_shell_execute"), QJsonValue(false));
        QCOMPARE(m_notifications, 0);
    }

    void keysAlreadyOnAreNeitherAskedForNorRewritten()
    {
        // Stored as a number: a write of this key would turn it into a Boolean.
        QVERIFY(post(jsonObject("{\"allow_shell_execute\":1,\"allow_local_transcription\":\"true\"}")));
        QCOMPARE(enable(offer("include_cli_tools", {"allow_shell_execute"})), CapabilityEnableOutcome::of(OutcomeKind::enabled));
        QVERIFY(m_auth->reasons.isEmpty());
        QCOMPARE(prefs().value("allow_shell_execute"), QJsonValue(1));
        // A text "true" is off, and is written as a Boolean.
        QCOMPARE(enable(offer("allow_local_transcription")), CapabilityEnableOutcome::of(OutcomeKind::enabled));
        QCOMPARE(prefs().value("allow_local_transcription"), QJsonValue(true));
    }

    void refusedCheckWritesNothing()
    {
        QCOMPARE(enable(offer("allow_app_automation")), CapabilityEnableOutcome::of(OutcomeKind::authenticationFailed));
        QCOMPARE(m_auth->reasons, QStringList{"Enable Kavo app control"});
        QCOMPARE(prefs().value("allow_app_automation"), QJsonValue(false));
        QVERIFY(post(jsonObject("{\"allow_app_automation\":true}")));
        QCOMPARE(enable(offer("allow_app_automation")), CapabilityEnableOutcome::of(OutcomeKind::alreadyEnabled));
        QCOMPARE(m_auth->reasons.size(), 1);
        QCOMPARE(m_notifications, 0);
    }

    void webAutomationFollowsTheBackendConfiguration()
    {
        QCOMPARE(enable(offer("allow_web_act_scripts")), CapabilityEnableOutcome::of(OutcomeKind::enabled));
        QVERIFY(post(jsonObject("{\"_config_web_act\":{\"enabled\":false}}")));
        QCOMPARE(enable(offer("allow_web_act_scripts")), CapabilityEnableOutcome::of(OutcomeKind::webAutomationDisabled));
    }

    void backendWithoutTokenIsUnavailable()
    {
        StaticBackendEndpoint noToken(m_backend.baseUrl(), QString());
        QCOMPARE(enable(offer("include_cli_tools"), &noToken), CapabilityEnableOutcome::of(OutcomeKind::backendUnavailable));
        QCOMPARE(enable(offer("allow_everything")), CapabilityEnableOutcome::failure(QStringLiteral("Nothing to enable.")));
    }

    void scriptedReplies_data()
    {
        QTest::addColumn<QByteArray>("prefsBody");
        QTest::addColumn<int>("prefsStatus");
        QTest::addColumn<QByteArray>("statusBody");
        QTest::addColumn<int>("statusStatus");
        QTest::addColumn<QByteArray>("postBody");
        QTest::addColumn<CapabilityEnableOutcome>("outcome");
        QTest::addColumn<int>("posts");
        const QByteArray off("{\"allow_web_act_scripts\":false}");
        const QByteArray on("{\"allow_web_act_scripts\":true}");
        QTest::newRow("empty status, key off") << off << 200 << QByteArray("{}") << 200 << QByteArray()
                                               << CapabilityEnableOutcome::of(OutcomeKind::playwrightMissing) << 0;
        QTest::newRow("empty status, key on") << on << 200 << QByteArray("{}") << 200 << QByteArray()
                                              << CapabilityEnableOutcome::of(OutcomeKind::alreadyEnabled) << 0;
        QTest::newRow("available means browsers too") << off << 200 << QByteArray("{\"available\":true}") << 200 << QByteArray()
                                                      << CapabilityEnableOutcome::of(OutcomeKind::enabled) << 1;
        QTest::newRow("browsers missing") << off << 200 << QByteArray("{\"available\":true,\"browsers_ready\":false}") << 200
                                          << QByteArray() << CapabilityEnableOutcome::of(OutcomeKind::playwrightMissing) << 0;
        QTest::newRow("write refused in the body") << off << 200 << QByteArray("{\"available\":true}") << 200 << QByteArray("{\"ok\":false}")
                                                   << CapabilityEnableOutcome::failure("Could not save preferences.") << 1;
        QTest::newRow("prefs unreadable") << QByteArray("[]") << 200 << QByteArray("{}") << 200 << QByteArray()
                                          << CapabilityEnableOutcome::failure("Could not read preferences.") << 0;
        QTest::newRow("prefs error") << off << 500 << QByteArray("{}") << 200 << QByteArray()
                                     << CapabilityEnableOutcome::failure("Could not read preferences.") << 0;
        QTest::newRow("status error") << off << 200 << QByteArray("{\"available\":true}") << 404 << QByteArray()
                                      << CapabilityEnableOutcome::failure("Could not check Playwright status.") << 0;
    }
    void scriptedReplies()
    {
        QFETCH(QByteArray, prefsBody);
        QFETCH(int, prefsStatus);
        QFETCH(QByteArray, statusBody);
        QFETCH(int, statusStatus);
        QFETCH(QByteArray, postBody);
        QFETCH(CapabilityEnableOutcome, outcome);
        QFETCH(int, posts);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST")
                return ScriptedHttpServer::Response{200, postBody, {}, 0};
            if (request.target.endsWith("/playwright/status"))
                return ScriptedHttpServer::json(statusStatus, statusBody);
            return ScriptedHttpServer::json(prefsStatus, prefsBody);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        QCOMPARE(enable(offer("allow_web_act_scripts"), &endpoint), outcome);
        int sent = 0;
        for (const ScriptedHttpServer::Request& request : server.requests) {
            if (request.method == "POST") {
                ++sent;
                QCOMPARE(request.body, QByteArray("{\"allow_web_act_scripts\":true}"));
                QCOMPARE(request.headers.value("x-auth-token"), QByteArray("token"));
            }
        }
        QCOMPARE(sent, posts);
        QCOMPARE(m_notifications, outcome.kind == OutcomeKind::enabled ? 1 : 0);
    }

    void settingsPanesSwitchOneKey()
    {
        PreferencesViewModel store;
        store.setBackend(m_endpoint);
        QPointer<PreferencesViewModel> target = &store;
        const auto run = [&](const QString& key) {
            return awaitTask<bool>([&](CancelToken token) { return enableCapabilityPreference(token, key, target); }).value_or(false);
        };
        QVERIFY(!run(QStringLiteral("allow_everything")));
        m_auth->available = false;
        QVERIFY(!run(QStringLiteral("allow_shell_execute")));
        QVERIFY(m_auth->reasons.isEmpty());
        QCOMPARE(m_notifications, 0);
        m_auth->available = true;
        m_auth->answers = {true};
        QVERIFY(run(QStringLiteral("allow_shell_execute")));
        QCOMPARE(m_auth->reasons, QStringList{"Enable shell command execution"});
        QCOMPARE(prefs().value("allow_shell_execute"), QJsonValue(true));
        QCOMPARE(m_notifications, 1);
    }
};

KAVO_TEST(TestCapabilityPreferenceSwitching)
#include "TestCapabilityPreferenceSwitching.moc"
