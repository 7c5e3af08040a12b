#include "app/BackendState.h"
#include "app/BackendTestHttp.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/PluginSettingsForm.h"
#include "settings/PluginDashboardView.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginStreamBridge.h"
#include "settings/PluginStreamCard.h"
#include "settings/PluginStreamsChart.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>
#include <tuple>

namespace {

void installDashboardViewPlugin(const QString& slug, const QByteArray& manifest)
{
    const QString folder = QDir::homePath() + QStringLiteral("/.kavo/plugins/") + slug;
    QDir().mkpath(folder);
    writeTestFile(folder + QStringLiteral("/plugin.toml"), manifest);
    writeTestFile(folder + QStringLiteral("/main.py"), "raise SystemExit('never run')\n");
}

QMessageBox* dashboardConfirmation()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

// The plug-in dashboard view against the stand-in: the list column and home, a simulated job
// followed live with its card, chart and controls, and renders in both appearances.
class TestPluginDashboardView : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    void startJob(const QByteArray& json)
    {
        const BackendTestSupport::HttpResult result = BackendTestSupport::request(
            "POST", QUrl(m_backend.baseUrl().toString() + QStringLiteral("/test/plugin_stream/job")), m_backend.token(), json);
        QCOMPARE(result.status, 200);
    }

    int streamSubscribers() const
    {
        return BackendTestSupport::request(
                   "GET", QUrl(m_backend.baseUrl().toString() + QStringLiteral("/test/subscribers/plugin_stream")),
                   m_backend.token())
            .body.value(QStringLiteral("count"))
            .toInt();
    }

private slots:
    void initTestCase()
    {
        installDashboardViewPlugin(QStringLiteral("render"),
                                   "name = \"Render Farm\"\nversion = \"2.1\"\nauthor = \"Ann\"\n"
                                   "description = \"Renders scenes on this computer and reports how it goes.\"\n"
                                   "[permissions]\nnetwork = true\nfilesystem = \"read\"\n"
                                   "[settings]\nfields = [ { key = \"quality\", label = \"Quality\", default = \"high\" } ]\n");
        installDashboardViewPlugin(QStringLiteral("quiet"), "name = \"Quiet\"\nversion = \"0.1\"\n");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void columnWidth()
    {
        QCOMPARE(PluginDashboardView::columnWidth(300), 135);
        QCOMPARE(PluginDashboardView::columnWidth(1000), 190);
    }

    void streamsSortedByTitle()
    {
        QHash<QString, PluginStreamState> streams;
        using StreamRow = std::tuple<const char*, const char*, const char*>;
        const QList<StreamRow> rows{{"1", "b", "p"}, {"2", "a", "p"}, {"3", "B", "p"}, {"4", "0", "x"}};
        for (const auto& [id, title, plugin] : rows) {
            PluginStreamState state;
            state.streamID = QString::fromLatin1(id);
            state.title = QString::fromLatin1(title);
            state.pluginID = QString::fromLatin1(plugin);
            streams.insert(state.streamID, state);
        }
        QStringList titles;
        for (const PluginStreamState& state : PluginDashboardView::pluginStreams(streams, QStringLiteral("p")))
            titles.append(state.title);
        QCOMPARE(titles, QStringList({"B", "a", "b"}));
    }

    void firstAppearanceAndFailures()
    {
        PluginDashboardViewModel model;
        StaticBackendEndpoint none;
        PluginDashboardView view(&model, &none);
        view.resize(700, 500);
        QVERIFY(view.loadingState()->isVisibleTo(&view));
        QCOMPARE(view.pluginColumn()->findChild<QWidget*>("PluginDashboardLoading"), view.loadingState());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingPlugins(), 5000);
        // Failed with an empty list: the empty state with the error strip over it.
        QVERIFY(view.emptyState()->isVisible());
        QVERIFY(view.errorStrip()->isVisible());
        QCOMPARE(view.errorStrip()->text(), QStringLiteral("Backend not ready."));
        QVERIFY(view.noSelectionHint()->isVisible());
        QCOMPARE(view.connectionLabel()->text(), QStringLiteral("Disconnected"));
        QCOMPARE(view.pluginColumn()->width(), 190);
    }

    // At the narrowest inspector the hint wraps inside the home instead of running past the pane.
    void theHintFitsANarrowPane()
    {
        PluginDashboardViewModel model;
        StaticBackendEndpoint none;
        PluginDashboardView view(&model, &none);
        view.resize(320, 500);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingPlugins(), 5000);
        auto* hint = view.findChild<QLabel*>(QStringLiteral("PluginDashboardSelectHint"));
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QVERIFY(view.minimumSizeHint().width() <= 320);
        const QRect shown(hint->mapTo(&view, QPoint(0, 0)), hint->size());
        QVERIFY2(view.rect().contains(shown), qPrintable(QStringLiteral("%1 %2").arg(shown.right()).arg(view.width())));
        QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
    }

    void homeAndLiveJob()
    {
        PluginDashboardViewModel model;
        PluginDashboardView view(&model, m_endpoint.get());
        view.resize(760, 900);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingPlugins() && view.pluginRows().size() == 2, 15000);
        // The first plug-in ("quiet" sorts after "render" by folder: the backend's order rules).
        model.selectPlugin(QStringLiteral("render"));
        QTRY_VERIFY_WITH_TIMEOUT(model.selectedDetail().has_value() && !model.isLoadingDetail(), 15000);
        QVERIFY(!view.detailLoadingRow()->isVisible());
        QVERIFY(view.homeHeader()->findChild<QLabel*>("PluginDashboardHomeDescription"));
        QCOMPARE(view.homeHeader()->findChildren<QLabel*>("PluginDashboardPermissionChip").size(), 2);
        QCOMPARE(view.homeHeader()->findChild<QLabel*>("PluginDashboardStatusPill")->text(), QStringLiteral("Disabled"));
        QCOMPARE(view.homeHeader()->findChild<QLabel*>("PluginDashboardHomeVersion")->text(), QStringLiteral("v2.1"));
        QVERIFY(view.liveEmptyText()->isVisible());
        QVERIFY(!view.streamsChart()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(view.settingsForm() && view.settingsForm()->isVisible(), 5000);
        QVERIFY(view.settingsDivider()->isVisible());

        PluginStreamBridge bridge;
        bridge.start(m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(view.connectionLabel()->text(), QStringLiteral("Connected"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(streamSubscribers() >= 1, 15000);
        startJob("{\"plugin_id\":\"render\",\"stream_id\":\"job-a\",\"title\":\"Render\",\"steps\":30,\"interval_ms\":150}");
        QTRY_VERIFY_WITH_TIMEOUT(view.streamCard("job-a"), 15000);
        PluginStreamCard* card = view.streamCard("job-a");
        QTRY_VERIFY_WITH_TIMEOUT(card->progressBar()->isVisible(), 15000);
        QVERIFY(view.streamsChart()->isVisible());
        QCOMPARE(card->controlRows().size(), 6);
        QVERIFY(card->controlsDivider()->isVisible());

        // A drag in progress survives the job's updates, and one request goes out at its end.
        PluginStreamControlRow* speed = card->controlRow("speed");
        QCOMPARE(speed->sliderValueLabel()->text(), QStringLiteral("5.00"));
        speed->slider()->setSliderDown(true);
        speed->slider()->setSliderPosition(8);
        QCOMPARE(speed->sliderValueLabel()->text(), QStringLiteral("8.00"));
        QTRY_VERIFY_WITH_TIMEOUT(card->summaryLabel()->isVisible(), 15000);
        const qint64 before = model.totalEventsReceived();
        QTRY_VERIFY_WITH_TIMEOUT(model.totalEventsReceived() > before, 15000);
        QCOMPARE(view.streamCard("job-a"), card); // the same card, updated in place
        QCOMPARE(speed->slider()->sliderPosition(), 8);
        speed->slider()->setSliderDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(card->messageLabel()->text().startsWith("[applied] speed set to 8"), 15000);

        // A toggle flip is stored and acknowledged.
        card->controlRow("verbose")->toggle()->click();
        QCOMPARE(model.controlValuesByStream().value("job-a").value("verbose"), ControlValue(true));
        QTRY_VERIFY_WITH_TIMEOUT(card->messageLabel()->text().startsWith("[applied] verbose"), 15000);

        // Halfway the job adds a control; the chart carries every metric of the stream.
        QTRY_VERIFY_WITH_TIMEOUT(card->controlRow("priority"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(view.streamsChart()->seriesNames().contains("Render · progress_pct"), 15000);
        QVERIFY(view.streamsChart()->seriesNames().contains("Render · rate"));
        QVERIFY(view.streamsChart()->seriesNames().contains("Render · memory"));

        // "Stop" asks first; cancelling sends nothing.
        QPushButton* stop = card->controlRow("stop")->button();
        stop->click();
        QTRY_VERIFY_WITH_TIMEOUT(dashboardConfirmation(), 5000);
        dashboardConfirmation()->button(QMessageBox::Cancel)->click();
        QTest::qWait(300);
        QVERIFY(!card->messageLabel()->text().contains("Stopping"));
        QTRY_COMPARE_WITH_TIMEOUT(model.streams().value("job-a").status, QStringLiteral("complete"), 20000);
        QCOMPARE(card->statusLabel()->text(), QStringLiteral("render · complete"));
        QCOMPARE(card->progressBar()->value(), 100);

        // A second job, stopped after agreeing.
        startJob("{\"plugin_id\":\"render\",\"stream_id\":\"job-b\",\"title\":\"Bake\",\"steps\":200,\"interval_ms\":100}");
        QTRY_VERIFY_WITH_TIMEOUT(view.streamCard("job-b") && view.streamCard("job-b")->controlRow("stop"), 15000);
        QCOMPARE(view.streamCards().first()->streamID(), QStringLiteral("job-b")); // "Bake" before "Render"
        view.streamCard("job-b")->controlRow("stop")->button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dashboardConfirmation(), 5000);
        dashboardConfirmation()->findChild<QPushButton*>("PluginControlConfirmButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(model.streams().value("job-b").status, QStringLiteral("cancelled"), 15000);
        bridge.stop();
    }

    void renders_data()
    {
        addAppearanceRows();
    }

    void renders()
    {
        const RowAppearance appearance;
        PluginDashboardViewModel model;
        PluginDashboardView view(&model, m_endpoint.get());
        view.resize(760, 1100);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingPlugins() && view.pluginRows().size() == 2, 15000);
        model.selectPlugin(QStringLiteral("render"));
        QTRY_VERIFY_WITH_TIMEOUT(model.selectedDetail().has_value(), 15000);
        // Every card kind: running with progress and controls, finished, failed, and one
        // without metrics or controls.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QList<QJsonObject> events;
        events.append(jsonObject("{\"event\":\"open\",\"stream_id\":\"r1\",\"plugin_id\":\"render\",\"title\":\"Render\","
                                 "\"message\":\"Rendering frame 12 of 40\",\"metadata\":{\"capabilities\":"
                                 "{\"supports_metrics\":true,\"supports_progress\":true},\"controls\":["
                                 "{\"id\":\"speed\",\"type\":\"slider\",\"label\":\"Speed\",\"min\":0,\"max\":10,\"default\":5,"
                                 "\"description\":\"Samples per second\"},"
                                 "{\"id\":\"verbose\",\"type\":\"toggle\",\"label\":\"Verbose log\",\"default\":true},"
                                 "{\"id\":\"mode\",\"type\":\"select\",\"label\":\"Mode\",\"options\":[\"fast\",\"accurate\"]},"
                                 "{\"id\":\"report\",\"type\":\"button\",\"label\":\"Open report\"},"
                                 "{\"id\":\"stop\",\"type\":\"button\",\"label\":\"Stop\",\"style\":\"destructive\"}],"
                                 "\"metric_schema\":[{\"key\":\"fps\",\"label\":\"FPS\"},{\"key\":\"mem\",\"label\":\"Memory\","
                                 "\"format\":\"bytes\",\"unit\":\"MB\"}]}}"));
        for (int i = 0; i < 30; ++i) {
            events.append(jsonObject(QByteArray("{\"event\":\"metrics\",\"stream_id\":\"r1\",\"timestamp_ms\":")
                                     + QByteArray::number(now - (30 - i) * 1000) + ",\"data\":{\"metrics\":{\"fps\":"
                                     + QByteArray::number(24 + (i % 5) * 3) + ",\"mem\":" + QByteArray::number(40 + i)
                                     + "},\"progress_pct\":" + QByteArray::number(i * 2) + "}}"));
        }
        events.append(jsonObject("{\"event\":\"close\",\"stream_id\":\"d1\",\"plugin_id\":\"render\",\"title\":\"Export\","
                                 "\"message\":\"Wrote 3 files\"}"));
        events.append(jsonObject("{\"event\":\"error\",\"stream_id\":\"e1\",\"plugin_id\":\"render\",\"title\":\"Upload\","
                                 "\"message\":\"The server refused the upload.\"}"));
        model.handleEventBatch(events);
        QTRY_VERIFY_WITH_TIMEOUT(view.streamCards().size() == 3, 5000);
        view.streamsChart()->redrawNow();
        QTest::qWait(150);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("plugin-dashboard-") + appearance.suffix())));

        PluginDashboardViewModel emptyModel;
        StaticBackendEndpoint none;
        PluginDashboardView empty(&emptyModel, &none);
        empty.resize(520, 360);
        empty.show();
        QTRY_VERIFY_WITH_TIMEOUT(!emptyModel.isLoadingPlugins(), 5000);
        QTest::qWait(100);
        QVERIFY(empty.grab().save(shotPath(QStringLiteral("plugin-dashboard-empty-") + appearance.suffix())));
    }
};

KAVO_TEST(TestPluginDashboardView)
#include "TestPluginDashboardView.moc"
