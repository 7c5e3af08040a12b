#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BootProgressModel.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/MLXDownloadProgress.h"
#include "window/MLXStartupWatch.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The local model server's start-up watch against the stand-in's scripted server: what the boot
// progress shows and when the state hub hears of a stall.
class TestMLXStartupWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        MLXStartupWatch::Timing quick;
        quick.pause = std::chrono::milliseconds(30);
        quick.maxPolls = 5;
        MLXStartupWatch::setTimingForTesting(quick);
    }

    void cleanupTestCase() { MLXStartupWatch::setTimingForTesting(std::nullopt); }

    void downloadProgressIsRead_data()
    {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<double>("expected"); // -1: none
        QTest::newRow("direct") << QJsonObject{{"download_progress", 0.4}} << 0.4;
        QTest::newRow("direct capped") << QJsonObject{{"download_progress", 1.7}} << 1.0;
        QTest::newRow("nested") << QJsonObject{{"download", QJsonObject{{"progress", 0.25}}}} << 0.25;
        QTest::newRow("direct wins") << QJsonObject{{"download_progress", 0.1}, {"download", QJsonObject{{"progress", 0.9}}}}
                                     << 0.1;
        QTest::newRow("text") << QJsonObject{{"download_progress", "0.5"}} << -1.0;
        QTest::newRow("none") << QJsonObject{} << -1.0;
    }

    void downloadProgressIsRead()
    {
        QFETCH(QJsonObject, status);
        QFETCH(double, expected);
        const std::optional<double> progress = mlxDownloadProgress(status);
        QCOMPARE(progress.has_value(), expected >= 0);
        if (progress)
            QCOMPARE(*progress, expected);
    }

    void followsTheScriptedServer_data()
    {
        QTest::addColumn<QJsonObject>("preferences");
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<QString>("stallReason");
        QTest::addColumn<QString>("statusText");

        const QJsonObject on{{"mlx_enabled", true}, {"mlx_model", " org/model-4bit "}};
        QTest::newRow("server not used") << QJsonObject{{"mlx_enabled", false}} << QJsonObject{{"mode", "starting"}} << 0
                                         << false << "" << "Model ready";
        QTest::newRow("enabled as text") << QJsonObject{{"mlx_enabled", "true"}} << QJsonObject{{"mode", "starting"}} << 0
                                         << false << "" << "Model ready";
        QTest::newRow("comes up") << on << QJsonObject{{"mode", "starting"}, {"polls", 2}} << 3 << false << ""
                                  << "Model ready";
        QTest::newRow("downloads first") << on << QJsonObject{{"mode", "downloading"}, {"polls", 2}} << 3 << false << ""
                                         << "Model ready";
        QTest::newRow("fails, installed")
            << on << QJsonObject{{"mode", "failing"}, {"polls", 1}, {"venv_installed", true}, {"message", "  Out of memory\n"}}
            << 2 << true << "Out of memory" << "Loading the model…";
        QTest::newRow("fails, not installed")
            << on << QJsonObject{{"mode", "failing"}, {"polls", 0}, {"venv_installed", false}, {"message", "gone"}} << 1
            << false << "gone" << "Loading the model…";
        QTest::newRow("fails, blank model")
            << QJsonObject{{"mlx_enabled", true}, {"mlx_model", " \t "}}
            << QJsonObject{{"mode", "failing"}, {"polls", 0}, {"venv_installed", true}, {"message", "gone"}} << 1 << false
            << "gone" << "Loading the model…";
        QTest::newRow("never starts") << on << QJsonObject{{"mode", "never"}, {"venv_installed", true}} << 5 << true << ""
                                      << "Loading the model…";
    }

    void followsTheScriptedServer()
    {
        QFETCH(QJsonObject, preferences);
        QFETCH(QJsonObject, script);
        QFETCH(int, statusRequests);
        QFETCH(bool, stalled);
        QFETCH(QString, stallReason);
        QFETCH(QString, statusText);

        post(QStringLiteral("preferences"), QJsonObject{{"mlx_model", QJsonValue::Null}});
        post(QStringLiteral("preferences"), preferences);
        post(QStringLiteral("test/mlx/script"), script);

        AppState appState;
        appState.setMlxServerStalled(true); // cleared at the start of every run
        BootProgressModel boot({}, {}, false);
        boot.preferencesApplying();
        boot.preferencesLoaded(true);
        QStringList texts;
        connect(&boot, &BootProgressModel::statusTextChanged, this, [&] { texts << boot.statusText(); });

        MLXStartupWatch watch(m_endpoint.get(), &appState, &boot);
        QSignalSpy finished(&watch, &MLXStartupWatch::finished);
        watch.start();
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(watch.statusRequests(), statusRequests);
        QCOMPARE(appState.mlxServerStalled(), stalled);
        QCOMPARE(appState.mlxStallReason(), stallReason);
        QCOMPARE(boot.modelFraction(), 1.0);
        QCOMPARE(boot.statusText(), statusText);
        if (QByteArray(QTest::currentDataTag()) == "downloads first")
            QVERIFY2(texts.contains(QStringLiteral("Downloading the model…")), qPrintable(texts.join(" | ")));
    }

    // Once the boot has finished the watch stops polling and leaves the stall flags alone.
    void aFinishedBootEndsTheWatch()
    {
        post(QStringLiteral("preferences"), QJsonObject{{"mlx_enabled", true}, {"mlx_model", "m"}});
        post(QStringLiteral("test/mlx/script"), QJsonObject{{"mode", "never"}, {"venv_installed", true}});
        AppState appState;
        BootProgressModel boot({}, {}, false);
        boot.preferencesApplying();
        boot.preferencesLoaded(true);
        boot.finish();
        MLXStartupWatch watch(m_endpoint.get(), &appState, &boot);
        QSignalSpy finished(&watch, &MLXStartupWatch::finished);
        watch.start();
        QVERIFY(finished.wait(5000));
        QCOMPARE(watch.statusRequests(), 0);
        QVERIFY(!appState.mlxServerStalled());
    }

    // A retry the user asks for after the boot keeps polling and reports from its last poll.
    void aRetryAfterTheBootKeepsWatching()
    {
        post(QStringLiteral("preferences"), QJsonObject{{"mlx_enabled", true}, {"mlx_model", "m"}});
        post(QStringLiteral("test/mlx/script"), QJsonObject{{"mode", "never"}, {"venv_installed", true}});
        AppState appState;
        BootProgressModel boot({}, {}, false);
        boot.preferencesApplying();
        boot.preferencesLoaded(true);
        boot.finish();
        MLXStartupWatch watch(m_endpoint.get(), &appState, &boot, nullptr, true);
        QSignalSpy finished(&watch, &MLXStartupWatch::finished);
        watch.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(watch.statusRequests(), 5);
        QVERIFY(appState.mlxServerStalled());
    }

    // Without a backend address the model part completes quietly.
    void noBackendEndsSilently()
    {
        StaticBackendEndpoint none;
        AppState appState;
        BootProgressModel boot({}, {}, false);
        boot.preferencesApplying();
        boot.preferencesLoaded(true);
        MLXStartupWatch watch(&none, &appState, &boot);
        QSignalSpy finished(&watch, &MLXStartupWatch::finished);
        watch.start();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(boot.modelFraction(), 1.0);
        QVERIFY(boot.statusText() != QStringLiteral("Model ready"));
        QVERIFY(!appState.mlxServerStalled());
    }

private:
    void post(const QString& path, const QJsonObject& body)
    {
        BackendEndpointRef target = m_endpoint.get();
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
            return requestBackendData(token, target, sharedLoopbackSession(), path, "POST", {}, body,
                                      std::chrono::milliseconds(5000));
        });
        QVERIFY(reply && reply->isSuccess());
    }

    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
};

KAVO_TEST(TestMLXStartupWatch)
#include "TestMLXStartupWatch.moc"
