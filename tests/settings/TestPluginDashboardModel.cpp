#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginStreamBridge.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace {

QJsonObject dashboardModelEvent(const QByteArray& json)
{
    return jsonObject(json);
}

void installDashboardModelPlugin(const QString& slug, const QByteArray& manifest)
{
    const QString folder = QDir::homePath() + QStringLiteral("/.kavo/plugins/") + slug;
    QDir().mkpath(folder);
    writeTestFile(folder + QStringLiteral("/plugin.toml"), manifest);
    writeTestFile(folder + QStringLiteral("/main.py"), "raise SystemExit('never run')\n");
}

} // namespace

// The dashboard model: list and detail against the stand-in, and the live streams it builds
// from plug-in events, with controls sent and acknowledged.
class TestPluginDashboardModel : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static void waitIdle(PluginDashboardViewModel& model)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingPlugins() && !model.isLoadingDetail(), 15000);
    }

private slots:
    void initTestCase()
    {
        installDashboardModelPlugin(QStringLiteral("alpha"), "name = \"Alpha\"\nversion = \"1.0\"\ndescription = \"First\"\n"
                                                             "[permissions]\nnetwork = true\n"
                                                             "[[tools]]\nname = \"one\"\n[[tools]]\nname = \"two\"\n");
        installDashboardModelPlugin(QStringLiteral("beta"), "name = \"Beta\"\n");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void listAndDetail()
    {
        PluginDashboardViewModel model;
        QVERIFY(model.isLoadingPlugins());
        model.startLoadPlugins(m_endpoint.get());
        waitIdle(model);
        QCOMPARE(model.plugins().size(), 2);
        QCOMPARE(model.selectedSlug(), std::optional<QString>("alpha")); // the first, without a detail
        QVERIFY(!model.selectedDetail());
        model.startLoadSelectedDetail(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.selectedDetail().has_value(), 15000);
        QCOMPARE(model.selectedDetail()->description, QStringLiteral("First"));
        QCOMPARE(model.selectedDetail()->toolCount, 2);
        QCOMPARE(model.selectedDetail()->permissionChips, QStringList{"network"});
        QVERIFY(model.selectedDetail()->settingsSchema.has_value());

        // Selecting the same slug keeps the detail; another clears it.
        model.selectPlugin(QStringLiteral("alpha"));
        QVERIFY(model.selectedDetail());
        model.selectPlugin(QStringLiteral("beta"));
        QVERIFY(!model.selectedDetail());

        // A reload that keeps the selection loads its detail before it ends.
        model.startLoadPlugins(m_endpoint.get());
        waitIdle(model);
        QCOMPARE(model.selectedSlug(), std::optional<QString>("beta"));
        QVERIFY(model.selectedDetail());
        QCOMPARE(model.selectedDetail()->slug, QStringLiteral("beta"));

        // A detail reply for a plug-in no longer selected is dropped.
        model.startLoadSelectedDetail(m_endpoint.get());
        model.selectPlugin(QStringLiteral("alpha"));
        waitIdle(model);
        QVERIFY(!model.selectedDetail() || model.selectedDetail()->slug == QStringLiteral("alpha"));
    }

    void listFailures()
    {
        PluginDashboardViewModel model;
        StaticBackendEndpoint none;
        model.startLoadPlugins(&none);
        waitIdle(model);
        QCOMPARE(model.pluginsError(), std::optional<QString>("Backend not ready."));

        StaticBackendEndpoint wrongToken(m_backend.baseUrl(), QStringLiteral("wrong"));
        wrongToken.setState(BackendState::ready());
        model.startLoadPlugins(&wrongToken);
        waitIdle(model);
        QCOMPARE(model.pluginsError(), std::optional<QString>("Could not load plugin list."));
        QVERIFY(model.plugins().isEmpty());
    }

    void streamsFromEvents()
    {
        PluginDashboardViewModel model;
        model.handleEvent(dashboardModelEvent("{\"event\":\"open\",\"title\":\"x\"}"));
        QCOMPARE(model.totalEventsReceived(), 1);
        QVERIFY(model.streams().isEmpty());

        model.handleEvent(dashboardModelEvent("{\"event\":\"metrics\",\"stream_id\":\"s1\"}"));
        PluginStreamState state = model.streams().value("s1");
        QCOMPARE(state.title, QStringLiteral("s1"));
        QCOMPARE(state.pluginID, QStringLiteral("unknown_plugin"));
        QCOMPARE(state.status, QStringLiteral("running"));

        model.handleEvent(dashboardModelEvent(
            "{\"event\":\"open\",\"stream_id\":\"s1\",\"plugin_id\":\"alpha\",\"title\":\"Render\",\"message\":\"go\","
            "\"metadata\":{\"capabilities\":{\"supports_metrics\":true,\"supports_progress\":1},"
            "\"controls\":[{\"id\":\"speed\",\"type\":\"slider\",\"default\":2},{\"id\":\"on\",\"type\":\"toggle\"}],"
            "\"metric_schema\":[{\"key\":\"mem\",\"label\":\"Memory\",\"format\":\"bytes\"}]}}"));
        const QUuid firstID = model.streams().value("s1").id;
        state = model.streams().value("s1");
        QVERIFY(state.capabilities.supportsMetrics && state.capabilities.supportsProgress);
        QCOMPARE(state.controls.size(), 2);
        QCOMPARE(model.controlValuesByStream().value("s1").size(), 1); // only the default
        QCOMPARE(model.metricSchemaByStream().value("s1").value("mem").label, QStringLiteral("Memory"));

        // A later event without "plugin_id" keeps the stream with its plug-in.
        model.handleEvent(dashboardModelEvent(
            "{\"event\":\"metrics\",\"stream_id\":\"s1\",\"timestamp_ms\":1000,\"data\":{\"metrics\":"
            "{\"fps\":30,\"mem\":1536.7,\"b\":\"2\",\"a\":true,\"c\":1,\"bad\":\"x\"},\"progress_pct\":\"42\"}}"));
        state = model.streams().value("s1");
        QVERIFY(state.id != firstID);
        QCOMPARE(state.pluginID, QStringLiteral("alpha"));
        QCOMPARE(state.title, QStringLiteral("Render"));
        QCOMPARE(state.lastMessage, QStringLiteral("go"));
        QCOMPARE(state.lastMetricsSummary, QStringLiteral("Memory=1536 bytes, a=1.00, b=2.00, c=1.00"));
        QCOMPARE(model.points().size(), 6); // five metrics and one progress sample
        QCOMPARE(model.latestPoint("s1", "progress_pct")->value, 42.0);

        model.handleEvent(dashboardModelEvent("{\"event\":\"close\",\"stream_id\":\"s1\"}"));
        QCOMPARE(model.streams().value("s1").status, QStringLiteral("complete"));
        model.handleEvent(dashboardModelEvent("{\"event\":\"log\",\"stream_id\":\"s1\"}"));
        QCOMPARE(model.streams().value("s1").status, QStringLiteral("running"));
        model.handleEvent(dashboardModelEvent("{\"event\":\"error\",\"stream_id\":\"s1\",\"status\":\"fine\"}"));
        QCOMPARE(model.streams().value("s1").status, QStringLiteral("error"));

        // A schema without controls in an "open" leaves the schema alone.
        model.handleEvent(dashboardModelEvent(
            "{\"event\":\"open\",\"stream_id\":\"s1\",\"metadata\":{\"metric_schema\":[{\"key\":\"mem\",\"label\":\"M\"}]}}"));
        QCOMPARE(model.metricSchemaByStream().value("s1").value("mem").label, QStringLiteral("Memory"));

        // Defaults never replace a value the user set.
        model.setControlValue("s1", "speed", ControlValue(7.0));
        model.handleEvent(dashboardModelEvent(
            "{\"event\":\"controls\",\"stream_id\":\"s1\",\"data\":{\"controls\":[{\"id\":\"speed\",\"type\":\"slider\",\"default\":2}]}}"));
        QCOMPARE(model.controlValue("s1", model.streams().value("s1").controls.first()), std::optional<ControlValue>(7.0));
        QCOMPARE(model.streams().value("s1").controls.size(), 1);
    }

    void pointsStayBoundedAndOrdered()
    {
        PluginDashboardViewModel model;
        QList<QJsonObject> batch;
        for (int i = 0; i < 300; ++i) {
            // Time goes backwards once in a while: the list stays in time order.
            const qint64 at = 1000000 + i * 10 - (i % 50 == 0 ? 5000 : 0);
            batch.append(dashboardModelEvent(QByteArray("{\"event\":\"metrics\",\"stream_id\":\"s\",\"timestamp_ms\":")
                                             + QByteArray::number(at) + ",\"data\":{\"metrics\":{\"v\":"
                                             + QByteArray::number(i) + "}}}"));
        }
        model.handleEventBatch(batch);
        QCOMPARE(model.totalEventsReceived(), 300);
        QCOMPARE(model.points().size(), PluginDashboardViewModel::maxPointsPerSeries);
        for (int i = 1; i < model.points().size(); ++i)
            QVERIFY(model.points().at(i - 1).timestamp <= model.points().at(i).timestamp);
        QCOMPARE(model.latestPoint("s", "v")->value, 299.0);
    }

    void acknowledgementsApplyAndOnlyAnswersOpenPages()
    {
        PluginDashboardViewModel model;
        QList<QUrl> opened;
        model.setURLOpener([&opened](const QUrl& url) { opened.append(url); });
        model.handleEvent(dashboardModelEvent("{\"event\":\"open\",\"stream_id\":\"s\",\"plugin_id\":\"alpha\"}"));
        model.handleEvent(dashboardModelEvent(
            "{\"event\":\"control_ack\",\"stream_id\":\"s\",\"data\":{\"status\":\"rejected\",\"control_id\":\"speed\","
            "\"value\":2,\"message\":\"too fast\",\"open_url\":\"https://example.org\",\"copy_text\":\"x\","
            "\"event_id\":\"not-ours\"}}"));
        const PluginStreamState state = model.streams().value("s");
        QCOMPARE(state.status, QStringLiteral("rejected"));
        QCOMPARE(state.lastMessage, QStringLiteral("[rejected] too fast"));
        QCOMPARE(model.controlValuesByStream().value("s").value("speed"), ControlValue(qint64(2)));
        QVERIFY(opened.isEmpty()); // no control of ours asked for it
    }

    void acknowledgementURLs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << " \nhttps://example.org/a?b=1\n " << "https://example.org/a?b=1";
        QTest::newRow("inner space") << "https://example.org/a b" << "";
        QTest::newRow("http") << "HTTP://example.org" << "http://example.org";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("too long") << "https://example.org/" + QString(2048, u'a') << "";
        QTest::newRow("no host") << "https://" << "";
    }

    void acknowledgementURLs()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = PluginDashboardViewModel::openableAcknowledgementURL(text);
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), expected);
    }

    void controlRequestBody()
    {
        PluginStreamState stream;
        stream.streamID = QStringLiteral("s");
        stream.pluginID = QStringLiteral("alpha");
        PluginControl control;
        control.id = QStringLiteral("go");
        const QJsonObject body = PluginDashboardViewModel::controlRequestBody(stream, control, ControlValue(true),
                                                                               QStringLiteral("E"), 42);
        QCOMPARE(body.size(), 8);
        QCOMPARE(body.value("thread_id").toString(), QString());
        QCOMPARE(body.value("action_id").toString(), QString());
        QCOMPARE(body.value("value"), QJsonValue(true));
        QCOMPARE(body.value("timestamp_ms").toInteger(), 42);
    }

    void controlSentAndAcknowledgedOnTheStream()
    {
        // Two windows' models on one stream: each opens only the page its own control asked for.
        PluginDashboardViewModel mine;
        PluginDashboardViewModel other;
        QList<QUrl> openedHere;
        QList<QUrl> openedThere;
        mine.setURLOpener([&openedHere](const QUrl& url) { openedHere.append(url); });
        other.setURLOpener([&openedThere](const QUrl& url) { openedThere.append(url); });
        PluginStreamBridge bridge;
        bridge.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(mine.isConnected(), 15000);

        const QJsonObject open = jsonObject(
            "{\"event\":\"open\",\"stream_id\":\"job\",\"plugin_id\":\"alpha\",\"metadata\":{\"controls\":"
            "[{\"id\":\"report\",\"type\":\"button\",\"action_id\":\"open_report\"},"
            "{\"id\":\"copy\",\"type\":\"button\",\"action_id\":\"copy_summary\"},"
            "{\"id\":\"speed\",\"type\":\"slider\",\"default\":5}]}}");
        mine.handleEvent(open);
        const PluginStreamState stream = mine.streams().value("job");
        mine.setControlValue("job", "speed", ControlValue(3.0));
        mine.sendControl(stream, stream.controls.at(2), ControlValue(3.0), m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(mine.streams().value("job").lastMessage, QStringLiteral("[applied] speed set to 3"), 15000);
        QCOMPARE(mine.controlValuesByStream().value("job").value("speed"), ControlValue(qint64(3)));

        mine.sendControl(stream, stream.controls.at(0), ControlValue(true), m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(openedHere.size(), 1, 15000);
        QCOMPARE(openedHere.first().scheme(), QStringLiteral("https"));
        QTRY_VERIFY_WITH_TIMEOUT(other.streams().value("job").lastMessage.startsWith("[applied] Opening"), 15000);
        QVERIFY(openedThere.isEmpty());

        mine.sendControl(stream, stream.controls.at(1), ControlValue(true), m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("Simulated job: no plug-in code runs here."),
                                  15000);

        // The same acknowledgement again (a replay) opens nothing more.
        QTest::qWait(200);
        QCOMPARE(openedHere.size(), 1);
        bridge.stop();
        QVERIFY(!mine.isConnected());
    }
};

KAVO_TEST(TestPluginDashboardModel)
#include "TestPluginDashboardModel.moc"
