#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

using Probe = ChatViewPreferenceProbe;

// Scripted answers for the preferences and the install check; an install status below 0
// never answers, so the request runs into its time-out.
struct Script
{
    int prefsStatus = 200;
    QByteArray prefs;
    int installStatus = 200;
    QByteArray install = "{\"venv_installed\":true}";
};

ScriptedHttpServer::Handler handlerFor(const Script& script)
{
    return [script](const ScriptedHttpServer::Request& request) {
        if (request.target == "/preferences/mlx/status") {
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(script.installStatus, script.install);
            if (script.installStatus < 0)
                response.delayMs = -1;
            return response;
        }
        return ScriptedHttpServer::json(script.prefsStatus, script.prefs);
    };
}

bool runProbe(Probe& probe)
{
    probe.probeLLMConfiguration();
    return QTest::qWaitFor([&] { return !probe.isProbing(); }, 10000);
}

} // namespace

class TestPreferenceProbe : public QObject
{
    Q_OBJECT
private slots:
    void decision_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("configured");
        QTest::newRow("exo with fallback url") << QByteArray("{\"inference_engine\":\"exo\",\"exo_backend_base_url\":\"\",\"backend_base_url\":\"http://x\"}")
                                               << false << true;
        QTest::newRow("exo without anything") << QByteArray("{\"inference_engine\":\"exo\"}") << true << false;
        QTest::newRow("exo setup complete") << QByteArray("{\"inference_engine\":\"exo\",\"llm_setup_complete\":true}") << false << true;
        QTest::newRow("mlx without model") << QByteArray("{\"mlx_enabled\":true,\"mlx_model\":\"\"}") << true << false;
        QTest::newRow("mlx with model") << QByteArray("{\"mlx_enabled\":true,\"mlx_model\":\"qwen\"}") << true << true;
        QTest::newRow("mlx not installed") << QByteArray("{\"mlx_enabled\":true,\"mlx_model\":\"qwen\",\"llm_setup_complete\":true}")
                                           << false << false;
        QTest::newRow("mlx enabled as string") << QByteArray("{\"mlx_enabled\":\"true\",\"mlx_model\":\"qwen\"}") << true << false;
        QTest::newRow("setup complete") << QByteArray("{\"llm_setup_complete\":true}") << false << true;
        QTest::newRow("backend url") << QByteArray("{\"backend_base_url\":\"http://127.0.0.1:1234/v1\"}") << false << true;
        QTest::newRow("nothing") << QByteArray("{\"llm_setup_complete\":false}") << true << false;
        QTest::newRow("capital exo is another engine") << QByteArray("{\"inference_engine\":\"Exo\",\"exo_backend_base_url\":\"http://e\"}")
                                                       << true << false;
    }
    void decision()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(bool, installed);
        QFETCH(bool, configured);
        const Probe::Preferences preferences = Probe::Preferences::fromJson(QJsonDocument::fromJson(prefs).object());
        QCOMPARE(Probe::llmConfiguredFor(preferences, installed), configured);
    }

    void installCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answer");
        QTest::newRow("installed") << 200 << QByteArray("{\"venv_installed\":true}") << true;
        QTest::newRow("not installed") << 200 << QByteArray("{\"venv_installed\":false}") << false;
        QTest::newRow("key absent") << 200 << QByteArray("{}") << false;
        QTest::newRow("key not boolean") << 200 << QByteArray("{\"venv_installed\":1}") << false;
        QTest::newRow("array") << 200 << QByteArray("[]") << true;
        QTest::newRow("not json") << 200 << QByteArray("oops") << true;
        QTest::newRow("http error body ignored") << 500 << QByteArray("{\"venv_installed\":false}") << true;
        QTest::newRow("no reply") << 0 << QByteArray() << true;
    }
    void installCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answer);
        BackendReply reply;
        if (status) {
            reply.sent = true;
            reply.status = status;
            reply.data = body;
        }
        QCOMPARE(Probe::installCheckAnswer(reply), answer);
    }

    void probeAgainstScriptedBackend_data()
    {
        QTest::addColumn<int>("prefsStatus");
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<int>("installStatus");
        QTest::addColumn<std::optional<bool>>("configured");
        QTest::addColumn<bool>("exoBlocked");
        QTest::addColumn<int>("requests");
        QTest::newRow("exo and mlx: no install check")
            << 200 << QByteArray("{\"inference_engine\":\"exo\",\"mlx_enabled\":true,\"backend_base_url\":\"http://c\"}") << 200
            << std::optional<bool>(true) << true << 1;
        QTest::newRow("mlx, install check unreachable")
            << 200 << QByteArray("{\"mlx_enabled\":true,\"mlx_model\":\"m\"}") << -1 << std::optional<bool>(true) << false << 2;
        QTest::newRow("mlx without model still checks")
            << 200 << QByteArray("{\"mlx_enabled\":true,\"mlx_model\":\"\"}") << 200 << std::optional<bool>(false) << false << 2;
        QTest::newRow("nothing configured") << 200 << QByteArray("{\"llm_setup_complete\":false}") << 200
                                            << std::optional<bool>(false) << false << 1;
        QTest::newRow("http error is not a description")
            << 500 << QByteArray("{\"llm_setup_complete\":false}") << 200 << std::optional<bool>(true) << false << 1;
        QTest::newRow("unauthorised is not a description")
            << 401 << QByteArray("{\"error\":\"unauthorized\"}") << 200 << std::optional<bool>(true) << false << 1;
    }
    void probeAgainstScriptedBackend()
    {
        QFETCH(int, prefsStatus);
        QFETCH(QByteArray, prefs);
        QFETCH(int, installStatus);
        QFETCH(std::optional<bool>, configured);
        QFETCH(bool, exoBlocked);
        QFETCH(int, requests);
        Script script;
        script.prefsStatus = prefsStatus;
        script.prefs = prefs;
        script.installStatus = installStatus;
        ScriptedHttpServer server(handlerFor(script));
        StaticBackendEndpoint backend;
        backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        Probe probe(&backend);
        probe.setRequestTimeout(std::chrono::milliseconds(400));
        QVERIFY(runProbe(probe));
        QCOMPARE(probe.llmConfigured(), configured);
        QCOMPARE(probe.exoImageAttachmentsBlockedReason().has_value(), exoBlocked);
        if (exoBlocked)
            QCOMPARE(*probe.exoImageAttachmentsBlockedReason(),
                     QStringLiteral("Image attachments are unavailable with Exo unless image models are enabled in Exo."));
        QCOMPARE(int(server.requests.size()), requests);
        QCOMPARE(server.requests[0].target, QByteArray("/preferences"));
        QCOMPARE(server.requests[0].headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(probe.showsNoModelOverlay(), configured == false);
    }

    void unreadableReplyKeepsExoReason()
    {
        Script script;
        script.prefs = "{\"inference_engine\":\"exo\"}";
        ScriptedHttpServer server(handlerFor(script));
        StaticBackendEndpoint backend;
        backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        Probe probe(&backend);
        QVERIFY(runProbe(probe));
        QCOMPARE(probe.llmConfigured(), std::optional<bool>(false));
        QVERIFY(probe.exoImageAttachmentsBlockedReason());
        for (const QByteArray& body : {QByteArray("[1,2]"), QByteArray("not json")}) {
            script.prefs = body;
            server.setHandler(handlerFor(script));
            QVERIFY(runProbe(probe));
            QCOMPARE(probe.llmConfigured(), std::optional<bool>(true));
            QVERIFY(probe.exoImageAttachmentsBlockedReason());
        }
    }

    void noBaseURLKeepsValues()
    {
        StaticBackendEndpoint backend;
        Probe probe(&backend);
        QVERIFY(runProbe(probe));
        QCOMPARE(probe.llmConfigured(), std::optional<bool>(true));
        QVERIFY(!probe.showsNoModelOverlay());
        QVERIFY(!probe.exoImageAttachmentsBlockedReason());
        // Nothing was started or waited for.
        QCOMPARE(backend.startCount(), 0);
    }

    void transportFailureCountsAsConfigured()
    {
        Script script;
        script.prefs = "{\"llm_setup_complete\":false}";
        ScriptedHttpServer server(handlerFor(script));
        StaticBackendEndpoint backend;
        backend.setReady(server.baseUrl(), QStringLiteral("tok"));
        Probe probe(&backend);
        QVERIFY(runProbe(probe));
        QCOMPARE(probe.llmConfigured(), std::optional<bool>(false));
        backend.setReady(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("tok"));
        QVERIFY(runProbe(probe));
        QCOMPARE(probe.llmConfigured(), std::optional<bool>(true));
    }

    void standinBackend()
    {
        StandinBackend standin;
        QVERIFY2(standin.start(), qPrintable(standin.standardError()));
        StaticBackendEndpoint backend;
        backend.setReady(standin.baseUrl(), standin.token());
        const auto save = [&](const QJsonObject& prefs) {
            auto post = [&](CancelToken token) {
                return requestBackendData(token, &backend, sharedLoopbackSession(), QStringLiteral("preferences"), "POST", {},
                                          prefs, std::chrono::milliseconds(10000));
            };
            const std::optional<BackendReply> reply = awaitTask<BackendReply>(post);
            return reply && reply->isSuccess();
        };
        Probe probe(&backend);
        QVERIFY(save(QJsonObject{{"llm_setup_complete", false}, {"backend_base_url", ""}, {"mlx_enabled", false}}));
        QVERIFY(runProbe(probe));
        QCOMPARE(probe.llmConfigured(), std::optional<bool>(false));
        QVERIFY(save(QJsonObject{{"backend_base_url", "http://127.0.0.1:1234/v1"}}));
        QVERIFY(runProbe(probe));
        QCOMPARE(probe.llmConfigured(), std::optional<bool>(true));
        QVERIFY(save(QJsonObject{{"inference_engine", "exo"}}));
        QVERIFY(runProbe(probe));
        QVERIFY(probe.exoImageAttachmentsBlockedReason());
    }
};

KAVO_TEST(TestPreferenceProbe)
#include "TestPreferenceProbe.moc"
