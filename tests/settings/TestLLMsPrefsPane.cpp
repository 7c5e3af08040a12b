#include "app/AppState.h"
#include "app/PreferencesViewModel.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/LLMsStandinFixture.h"
#include "settings/SegmentedPicker.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// The Models pane against the stand-in's simulated local model server: preference sync, the
// server's install and status, model switches, downloads with stop and resume, and the
// compatibility check.
class TestLLMsPrefsPane : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private:

    void resetServer()
    {
        standin("POST", "/preferences/mlx/delete", {{"remove_data", true}});
        standin("POST", "/test/mlx/faults", {{"download_seconds", 1.5}, {"still_loading_seconds", 0}});
        standin("POST", "/preferences",
                {{"mlx_enabled", false}, {"mlx_model", ""}, {"inference_engine", "mlx"}, {"use_external_backend", false}});
    }

    static void waitOperations(LLMsPrefsPaneModel& model, int count = 1)
    {
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        QVERIFY(ended.wait(60000));
        while (ended.count() < count)
            QVERIFY(ended.wait(60000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startStandin(), standinError().constData());
    }
    void cleanupTestCase() { stopStandin(); }

    void statusFailureTexts_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("storeKept");
        QTest::addColumn<QString>("text");
        const QString invalid = QStringLiteral("Could not load MLX status from the backend (invalid response).");
        QTest::newRow("not sent") << false << 0 << false << false << true << invalid;
        QTest::newRow("store gone") << true << 200 << false << true << false << invalid;
        QTest::newRow("timed out") << true << 0 << true << false << true
                                   << "MLX status request timed out while checking backend packages. Try again in a "
                                      "moment.";
        QTest::newRow("no answer") << true << 0 << false << false << true
                                   << "Could not load MLX status from the backend (Backend unavailable.).";
        QTest::newRow("403") << true << 403 << false << true << true
                             << "Could not load MLX status: backend authentication failed (HTTP 403).";
        QTest::newRow("500") << true << 500 << false << true << true
                             << "Could not load MLX status from the backend (HTTP 500).";
        QTest::newRow("unreadable") << true << 200 << false << false << true << invalid;
        QTest::newRow("readable") << true << 200 << false << true << true << QString();
    }
    void statusFailureTexts()
    {
        QFETCH(bool, sent);
        QFETCH(int, status);
        QFETCH(bool, timedOut);
        QFETCH(bool, readable);
        QFETCH(bool, storeKept);
        QFETCH(QString, text);
        BackendReply reply;
        reply.sent = sent;
        reply.timedOut = timedOut;
        if (status)
            reply.status = status;
        const std::optional<QString> failure = LLMsPrefsPaneModel::mlxStatusFailureText(reply, readable, storeKept);
        QCOMPARE(failure.value_or(QString()), text);
        QCOMPARE(failure.has_value(), !text.isEmpty());
    }

    void loadsPreferences_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        QTest::newRow("context small") << "llm_context_length" << QJsonValue(8192) << "contextLength" << 32768.0;
        QTest::newRow("context 20000") << "llm_context_length" << QJsonValue(20000) << "contextLength" << 20480.0;
        QTest::newRow("context 40000") << "llm_context_length" << QJsonValue(40000) << "contextLength" << 39936.0;
        QTest::newRow("context huge") << "llm_context_length" << QJsonValue(2000000) << "contextLength" << 1048576.0;
        QTest::newRow("temperature 0") << "llm_temperature" << QJsonValue(0) << "temperature" << 0.0;
        QTest::newRow("temperature text 0") << "llm_temperature" << QJsonValue("0") << "temperature" << 0.0;
        QTest::newRow("temperature negative") << "llm_temperature" << QJsonValue(-0.5) << "temperature" << 0.7;
        QTest::newRow("temperature 2.7") << "llm_temperature" << QJsonValue(2.7) << "temperature" << 2.0;
        QTest::newRow("temperature 0.33") << "llm_temperature" << QJsonValue(0.33) << "temperature" << 0.35;
        QTest::newRow("top k 0") << "llm_top_k" << QJsonValue(0) << "topK" << 20.0;
        QTest::newRow("top k 350") << "llm_top_k" << QJsonValue(350) << "topK" << 200.0;
        QTest::newRow("top k 12.5") << "llm_top_k" << QJsonValue(12.5) << "topK" << 13.0;
        QTest::newRow("max tokens 100") << "llm_max_tokens" << QJsonValue(100) << "maxTokens" << 8192.0;
        QTest::newRow("max tokens 1000") << "llm_max_tokens" << QJsonValue(1000) << "maxTokens" << 1024.0;
        QTest::newRow("scratch 250") << "research_min_scratch_file_size" << QJsonValue(250)
                                     << "researchMinScratchFileSize" << 300.0;
        QTest::newRow("rounds 80") << "research_max_search_rounds" << QJsonValue(80) << "researchMaxSearchRounds" << 50.0;
        QTest::newRow("threshold 0.95") << "dreaming_promote_threshold" << QJsonValue(0.95)
                                        << "dreamingPromoteThreshold" << 0.6;
        QTest::newRow("threshold 0.33") << "dreaming_promote_threshold" << QJsonValue(0.33)
                                        << "dreamingPromoteThreshold" << 0.35;
        QTest::newRow("penalty -0.07") << "llm_presence_penalty" << QJsonValue(-0.07) << "presencePenalty" << -0.05;
    }
    void loadsPreferences()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, field);
        QFETCH(double, expected);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        store.savePreferences(QJsonObject{{key, stored}});
        const QMap<QString, double> fields{{"contextLength", model.parameters.contextLength},
                                           {"temperature", model.parameters.temperature},
                                           {"topK", model.parameters.topK},
                                           {"maxTokens", model.parameters.maxTokens},
                                           {"researchMinScratchFileSize", model.parameters.researchMinScratchFileSize},
                                           {"researchMaxSearchRounds", model.parameters.researchMaxSearchRounds},
                                           {"dreamingPromoteThreshold", model.memoryRecall.dreamingPromoteThreshold},
                                           {"presencePenalty", model.parameters.presencePenalty}};
        QVERIFY(qAbs(fields.value(field) - expected) < 1e-9);
    }

    void engineSelectionFollowsTheStoredKeys_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("exo");
        QTest::newRow("empty") << QJsonObject{} << "mlx" << false;
        QTest::newRow("exo") << QJsonObject{{"inference_engine", "exo"}, {"use_external_backend", true}} << "exo" << true;
        QTest::newRow("Exo capital") << QJsonObject{{"inference_engine", "Exo"}, {"use_external_backend", true}}
                                     << "external" << false;
        QTest::newRow("external") << QJsonObject{{"inference_engine", "external"}} << "external" << false;
    }
    void engineSelectionFollowsTheStoredKeys()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, selection);
        QFETCH(bool, exo);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"inference_engine", QJsonValue::Null}, {"use_external_backend", false}});
        LLMsPrefsPaneModel model(&store, nullptr);
        store.savePreferences(stored);
        QCOMPARE(inferenceEngineRawValue(model.engineChoice.enginePanelSelection), selection);
        QCOMPARE(model.engineChoice.exoEnabled, exo);
        QVERIFY(!model.isSyncingPrefsToUI);
    }

    void normalizesEngineAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("bare host") << " httpserver.lan:8000/v1 " << "http://httpserver.lan:8000/v1";
        QTest::newRow("capital scheme") << "HTTP://host/v1" << "HTTP://host/v1";
        QTest::newRow("https") << "https://api.example.com/v1" << "https://api.example.com/v1";
        QTest::newRow("empty") << "  " << "";
    }
    void normalizesEngineAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeEngineBaseURL(typed), normalized);
    }

    void statusStripTexts()
    {
        AppState state;
        LLMsPrefsPaneModel model(nullptr, &state);
        QVERIFY(!model.toolbarStatusText());
        QVERIFY(!model.isToolbarBusy());
        model.models.mlxIsDownloading = true;
        model.models.mlxDownloadProgress = QStringLiteral("  ");
        model.models.mlxModelSwitchInProgress = true;
        QCOMPARE(model.toolbarStatusText(), QStringLiteral("Switching MLX model…"));
        model.models.mlxModelSwitchInProgress = false;
        QVERIFY(!model.toolbarStatusText());
        QVERIFY(model.isToolbarBusy());
        model.models.mlxIsDownloading = false;
        model.localServer.mlxBusy = true;
        ToolAdapterTrainingOverlayState overlay;
        overlay.phase = QStringLiteral("training");
        overlay.iteration = 30;
        overlay.totalIters = 60;
        state.setToolAdapterTrainingOverlay(overlay);
        QCOMPARE(model.toolbarStatusText(), QStringLiteral("Updating MLX engine…"));
        QCOMPARE(model.toolbarProgressFraction(), 0.5);
        model.localServer.mlxBusy = false;
        QCOMPARE(model.toolbarStatusText(), QStringLiteral("Training tool-calling adapter — 30 / 60"));
    }

    void toolCallStatusLines_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        QTest::newRow("own warning") << QByteArray("{\"fallback_warning\": \"xml only\", \"runtime_stale\": true}")
                                     << false << "xml only" << true;
        QTest::newRow("probe warning") << QByteArray("{\"probe\": {\"fallback_warning\": \"p\"}}") << false << "p" << true;
        QTest::newRow("verified") << QByteArray("{\"latest_native_tool_probe\": {\"native_tool_calls_ok\": true}}")
                                  << false << "Native tool calls verified for the current MLX server." << false;
        QTest::newRow("stale") << QByteArray("{\"runtime_stale\": true}") << false
                               << "MLX server is running with stale model/parser settings; it will be restarted before "
                                  "the next request."
                               << true;
        QTest::newRow("parser") << QByteArray("{\"runtime_fingerprint\": {\"parser\": {\"tool_call_parser\": \"qwen\", "
                                              "\"source\": \"template\"}}}")
                                << false << "Native tool parser: qwen (template)." << false;
        QTest::newRow("no parser running") << QByteArray("{}") << true
                                           << "No native tool parser is known for this model yet; XML fallback remains "
                                              "available."
                                           << true;
        QTest::newRow("no parser stopped") << QByteArray("{}") << false << "" << false;
    }
    void toolCallStatusLines()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, running);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        LLMsPrefsPaneModel model(nullptr, nullptr);
        model.localServer.mlxServerRunning = running;
        model.applyToolCallStatus(QJsonDocument::fromJson(reply).object());
        QCOMPARE(model.localServer.mlxToolStatusText, text);
        QCOMPARE(model.localServer.mlxToolStatusWarning, warning);
    }

    void resolvedSamplingLine()
    {
        LLMsPrefsPaneModel model(nullptr, nullptr);
        model.updateResolvedSampling(QJsonDocument::fromJson(
            "{\"runtime_fingerprint\": {\"sampling\": {\"source\": \"family\", \"thinking_values\": {\"temperature\": 0.6,"
            " \"top_p\": 0.95, \"top_k\": 20.7, \"min_p\": \"x\"}}}}").object());
        QCOMPARE(model.parameters.resolvedSamplingSource, QStringLiteral("family"));
        QCOMPARE(model.parameters.resolvedSamplingText, QStringLiteral("temperature 0.60, top P 0.95, top K 20"));
        QCOMPARE(model.parameters.resolvedSamplingValues.size(), 3);
    }

    void installLoadSwitchAndStop()
    {
        resetServer();
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        QSignalSpy statusDone(&model, &LLMsPrefsPaneModel::mlxStatusRefreshed);
        model.runOperation(&LLMsPrefsPaneModel::refreshMLXStatus);
        QVERIFY(statusDone.wait(60000));
        QVERIFY(model.localServer.mlxStatusKnown);
        QVERIFY(!model.localServer.mlxVenvInstalled);
        QCOMPARE(model.mlxServeStatusText(), QStringLiteral("Not installed"));

        model.runOperation(&LLMsPrefsPaneModel::installMLXServe);
        waitOperations(model);
        QCOMPARE(model.installAlertTitle, QStringLiteral("mlx-serve installed"));
        QVERIFY(model.localServer.mlxVenvInstalled);
        QVERIFY(model.mlxServeStatusText().startsWith(QStringLiteral("Installed (v")));
        QCOMPARE(model.localServer.mlxStackPackages.value(0).package, QStringLiteral("mlx-serve"));
        QVERIFY(!model.localServer.mlxBusy);

        // A recommended download, followed to its end, selects the model without loading it.
        model.setDownloadPollInterval(100ms);
        model.runOperation(&LLMsPrefsPaneModel::refreshMLXModels);
        waitOperations(model);
        QVERIFY(model.models.mlxModels.isEmpty());
        model.startEnginesRefresh();
        QSignalSpy refreshed(&model, &LLMsPrefsPaneModel::enginesRefreshEnded);
        QVERIFY(refreshed.wait(60000));
        QVERIFY(!model.models.mlxRecommended.isEmpty());
        model.selectRecommendedIndex(0);
        model.downloadSelectedRecommendedModelInTask();
        QTRY_VERIFY_WITH_TIMEOUT(model.models.mlxIsDownloading, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.models.mlxDownloadJobId.isEmpty(), 30000);
        waitOperations(model);
        QVERIFY(!model.models.mlxIsDownloading);
        QCOMPARE(model.installAlertTitle, QStringLiteral("Model downloaded"));
        QCOMPARE(model.models.mlxModels.size(), 1);
        const QString path = model.models.mlxModels.first().path;
        QCOMPARE(model.models.mlxSelectedModel, path);
        QString folder = model.models.mlxRecommended.first().repo;
        QVERIFY(path.endsWith(folder.replace(u'/', QStringLiteral("__"))));

        // Turning the local engine on saves the engine keys, loads the selected model and tells the window.
        ActiveModelAnnouncements announced;
        // A download selects the model in the menu only; the user's choice there saves it.
        store.savePreferences(QJsonObject{{"mlx_model", path}});
        model.setMlxEnabledByUser(true);
        waitOperations(model);
        QCOMPARE(store.preferenceString("inference_engine", {}), QStringLiteral("mlx"));
        QCOMPARE(store.preferenceString("backend_base_url", {}), localEngineURL());
        QVERIFY(store.preferenceBool("mlx_enabled", false));
        QVERIFY(model.localServer.mlxServerRunning);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(model.localServer.mlxToolStatusText,
                 QStringLiteral("Native tool calls verified for the current MLX server."));

        // "(none)" saves the empty model and stops the server.
        model.chooseMLXModel(QString());
        waitOperations(model);
        QCOMPARE(store.preferenceString("mlx_model", QStringLiteral("x")), QString());
        QVERIFY(!model.localServer.mlxServerRunning);
        QCOMPARE(announced.count(), 2);
        model.chooseMLXModel(path);
        waitOperations(model);
        QVERIFY(model.localServer.mlxServerRunning);
        QVERIFY(!model.models.mlxModelSwitchInProgress);
        QCOMPARE(announced.count(), 3);

        // A failing load says so under the switch's title.
        standin("POST", "/test/mlx/faults", {{"load_fail", "Out of memory (scripted)."}});
        model.chooseMLXModel(QString());
        waitOperations(model);
        model.chooseMLXModel(path);
        waitOperations(model);
        QCOMPARE(model.installAlertTitle, QStringLiteral("Model switch failed"));
        QCOMPARE(model.installAlertMessage, QStringLiteral("Out of memory (scripted)."));
        QCOMPARE(store.preferenceString("mlx_model", {}), path);
    }

    void refusedEngineWriteStopsTheTransition()
    {
        resetServer();
        UnansweredPreferences store;
        LLMsPrefsPaneModel model(&store, nullptr);
        ActiveModelAnnouncements announced;
        model.setMlxEnabledByUser(true);
        waitOperations(model);
        QCOMPARE(announced.count(), 0);
        QCOMPARE(model.installAlertTitle, QStringLiteral("Couldn't switch engines"));
        QVERIFY(!store.preferenceBool("mlx_enabled", false));
    }

    void downloadStopAndResume()
    {
        resetServer();
        standin("POST", "/preferences/mlx/install");
        standin("POST", "/test/mlx/faults", {{"download_seconds", 20}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        {
            // A pane that starts a download and goes away: the backend's job goes on.
            LLMsPrefsPaneModel first(&store, nullptr);
            first.setDownloadPollInterval(100ms);
            first.models.mlxRecommended = {MLXRecommendedModel{"mlx-community/Qwen3-4B-4bit", "Qwen3 4B", "", "", {}}};
            first.selectRecommendedIndex(0);
            first.downloadSelectedRecommendedModelInTask();
            QTRY_VERIFY_WITH_TIMEOUT(first.models.mlxDownloadBarFraction > 0, 30000);
            QVERIFY(first.models.mlxDownloadBytesLabel.contains(QStringLiteral(" / ")));
        }
        // The next pane takes the job up from the backend's list of active jobs.
        LLMsPrefsPaneModel model(&store, nullptr);
        model.setDownloadPollInterval(100ms);
        model.startEnginesRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(model.models.mlxIsDownloading && !model.models.mlxDownloadJobId.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(model.models.mlxDownloadProgress.contains(QStringLiteral("Qwen3-4B")), 30000);

        // Leaving the panel stops following without an alert.
        model.stopEnginesRefresh();
        QVERIFY(!model.models.mlxIsDownloading);
        QVERIFY(!model.showInstallAlert);
        model.startEnginesRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(model.models.mlxIsDownloading && !model.models.mlxDownloadJobId.isEmpty(), 30000);

        // Stop: the job ends as cancelled, without an alert.
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::downloadEnded);
        model.runOperation(&LLMsPrefsPaneModel::cancelMLXDownload);
        QVERIFY(ended.wait(60000));
        QVERIFY(!model.models.mlxIsDownloading);
        QVERIFY(!model.showInstallAlert);

        // A job the engine forgot ends with the tracker-lost text.
        int index = -1;
        for (int i = 0; i < model.models.mlxRecommended.size(); ++i) {
            if (model.models.mlxRecommended[i].repo == QLatin1String("mlx-community/Qwen3-4B-4bit"))
                index = i;
        }
        QVERIFY(index >= 0);
        model.selectRecommendedIndex(index);
        model.downloadSelectedRecommendedModelInTask();
        QTRY_VERIFY_WITH_TIMEOUT(!model.models.mlxDownloadJobId.isEmpty(), 30000);
        standin("POST", "/test/mlx/forget_jobs");
        QVERIFY(ended.wait(60000));
        QCOMPARE(model.installAlertTitle, QStringLiteral("Download interrupted"));
        QVERIFY(model.installAlertMessage.startsWith(QStringLiteral("The download tracker was lost")));
    }

    void compatibilityCheck()
    {
        resetServer();
        standin("POST", "/preferences/mlx/install");
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        model.setDownloadPollInterval(100ms);
        QSignalSpy checked(&model, &LLMsPrefsPaneModel::preflightEnded);

        model.setCustomHfInput(QStringLiteral("  someone/Plain-Model \n"));
        model.runOperation(&LLMsPrefsPaneModel::checkCustomHFCompatibility);
        QVERIFY(checked.wait(30000));
        QVERIFY(model.models.customHfPreflight);
        QCOMPARE(model.models.customHfPreflightCheckedInput, QStringLiteral("someone/Plain-Model"));
        QVERIFY(LLMsModelsState::preflightPasses(*model.models.customHfPreflight));
        QVERIFY(LLMsModelsState::preflightHasWarnings(*model.models.customHfPreflight));
        // Download without acknowledging asks to review the warnings first.
        model.downloadCustomHFModelInTask(false);
        QTRY_COMPARE_WITH_TIMEOUT(model.installAlertTitle, QStringLiteral("Review warnings first"), 30000);

        // A trailing space keeps the result; a real edit hides it.
        model.setCustomHfInput(QStringLiteral("someone/Plain-Model "));
        QVERIFY(model.models.customHfPreflight);
        model.setCustomHfInput(QStringLiteral("someone/Model-GGUF"));
        QVERIFY(!model.models.customHfPreflight);
        model.downloadCustomHFModelInTask(false);
        QTRY_COMPARE_WITH_TIMEOUT(model.installAlertTitle, QStringLiteral("Cannot download"), 30000);
        QVERIFY(model.installAlertMessage.contains(QStringLiteral("GGUF")));

        // 429 with an empty body reads as an unreachable engine; the earlier result stays.
        standin("POST", "/test/mlx/faults", {{"preflight_status", 429}});
        model.setCustomHfInput(QStringLiteral("mlx-community/Other-4bit"));
        model.runOperation(&LLMsPrefsPaneModel::checkCustomHFCompatibility);
        QVERIFY(checked.wait(30000));
        QCOMPARE(model.installAlertMessage, QStringLiteral("Could not reach the local engine."));
        standin("POST", "/test/mlx/faults", {{"download_seconds", 0.5}});

        // Acknowledged download of a passing model.
        model.setCustomHfInput(QStringLiteral("https://huggingface.co/someone/Plain-Model"));
        model.downloadCustomHFModelInTask(true);
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::downloadEnded);
        QVERIFY(ended.wait(60000));
        QCOMPARE(model.installAlertTitle, QStringLiteral("Model downloaded"));
        QVERIFY(model.models.mlxSelectedModel.endsWith(QStringLiteral("someone__Plain-Model")));
        // Checked again, it is already on this computer.
        model.setCustomHfInput(QStringLiteral("someone/Plain-Model"));
        model.runOperation(&LLMsPrefsPaneModel::checkCustomHFCompatibility);
        QVERIFY(checked.wait(30000));
        QVERIFY(model.models.customHfPreflight->value(QStringLiteral("already_installed")).toBool());
    }

    void paneShowsTheLocalServer()
    {
        resetServer();
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 1100);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(pane.model()->localServer.mlxStatusKnown, 60000);
        QCOMPARE(pane.mlxServeStatusLabel()->text(), QStringLiteral("Not installed"));
        QPushButton* install = pane.actionButton(QStringLiteral("Install mlx-serve"));
        QVERIFY(install);
        install->click();
        QTRY_VERIFY_WITH_TIMEOUT(pane.alertBox() && pane.alertBox()->isVisible(), 60000);
        QCOMPARE(pane.alertBox()->text(), QStringLiteral("mlx-serve installed"));
        pane.alertBox()->accept();
        QTRY_VERIFY_WITH_TIMEOUT(pane.mlxServeStatusLabel()->text().startsWith(QStringLiteral("Installed (v")), 30000);
        QVERIFY(pane.actionButton(QStringLiteral("Remove mlx-serve")));
        QTRY_VERIFY_WITH_TIMEOUT(pane.recommendedList()->isVisible() || pane.model()->models.mlxRecommended.isEmpty(),
                                 30000);
        QVERIFY(pane.activeModelPicker());
        // Other tabs drop the local panel; coming back builds it again.
        pane.tabPicker()->button(QStringLiteral("parameters"))->click();
        QVERIFY(!pane.localEngineToggle());
        pane.tabPicker()->button(QStringLiteral("engines"))->click();
        QVERIFY(pane.localEngineToggle());
    }

    void failedExchangesShowTheFailureText_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("title");
        QTest::newRow("install") << "install" << "Install failed";
        QTest::newRow("reinstall") << "reinstall" << "Reinstall failed";
        QTest::newRow("probe") << "probe" << "Tool-call probe failed";
        QTest::newRow("start") << "start" << "Server start failed";
        QTest::newRow("compatibility") << "compatibility" << "Compatibility check failed";
        QTest::newRow("download") << "download" << "Download failed";
    }
    // Against an address nothing answers: the alert carries the failure text, never the
    // transport's own error.
    void failedExchangesShowTheFailureText()
    {
        QFETCH(QString, operation);
        QFETCH(QString, title);
        UnansweredPreferences store;
        LLMsPrefsPaneModel model(&store, nullptr);
        model.models.mlxSelectedModel = QStringLiteral("/models/a");
        model.models.mlxRecommended = {MLXRecommendedModel{"mlx-community/Qwen3-4B-4bit", "Qwen3 4B", "", "", {}}};
        model.selectRecommendedIndex(0);
        model.setCustomHfInput(QStringLiteral("someone/Plain-Model"));
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        if (operation == u"install")
            model.runOperation(&LLMsPrefsPaneModel::installMLXServe);
        else if (operation == u"reinstall")
            model.reinstallMLXServeInTask();
        else if (operation == u"probe")
            model.probeMLXToolCallsInTask();
        else if (operation == u"start")
            model.startMLXServerInTask();
        else if (operation == u"compatibility")
            model.runOperation(&LLMsPrefsPaneModel::checkCustomHFCompatibility);
        else
            model.downloadSelectedRecommendedModelInTask();
        QVERIFY(ended.wait(60000));
        QCOMPARE(model.installAlertTitle, title);
        QCOMPARE(model.installAlertMessage, QStringLiteral("Backend unavailable."));
        QVERIFY(!model.localServer.mlxBusy);
        QVERIFY(!model.localServer.mlxToolProbeBusy);
        QVERIFY(!model.models.mlxIsDownloading);
        // The status read after it says the same, inside its own sentence.
        if (operation == u"reinstall")
            QCOMPARE(model.localServer.mlxStatusFetchError,
                     QStringLiteral("Could not load MLX status from the backend (Backend unavailable.)."));
    }

    // The probe shows busy from its click to its end, and a second click meanwhile sends nothing.
    void toolCallProbeRunsOneAtATime()
    {
        UnansweredPreferences store;
        LLMsPrefsPaneModel model(&store, nullptr);
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.probeMLXToolCallsInTask();
        QVERIFY(model.localServer.mlxToolProbeBusy);
        QCOMPARE(model.toolbarStatusText(), QStringLiteral("Probing MLX tool support…"));
        model.probeMLXToolCallsInTask();
        QVERIFY(ended.wait(60000));
        QVERIFY(!model.localServer.mlxToolProbeBusy);
        QCOMPARE(model.installAlertTitle, QStringLiteral("Tool-call probe failed"));
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
    }

    void reinstallAsksFirst()
    {
        resetServer();
        standin("POST", "/preferences/mlx/install");
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 1100);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(pane.actionButton(QStringLiteral("Reinstall mlx-serve")), 60000);
        const auto openConfirm = [&pane]() -> QMessageBox* {
            for (QMessageBox* box : pane.findChildren<QMessageBox*>(QStringLiteral("llmsReinstallConfirm"))) {
                if (box->isVisible())
                    return box;
            }
            return nullptr;
        };
        const auto answer = [](QMessageBox* box, const QString& text) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == text)
                    button->click();
            }
        };
        // Cancel sends nothing; asked again at once, it opens again.
        pane.actionButton(QStringLiteral("Reinstall mlx-serve"))->click();
        QVERIFY(openConfirm());
        QVERIFY(pane.model()->localServer.showReinstallMLXConfirm);
        QCOMPARE(openConfirm()->text(), QStringLiteral("Reinstall mlx-serve?"));
        answer(openConfirm(), QStringLiteral("Cancel"));
        QVERIFY(!pane.model()->localServer.showReinstallMLXConfirm);
        QVERIFY(!pane.model()->localServer.mlxBusy);
        pane.actionButton(QStringLiteral("Reinstall mlx-serve"))->click();
        QVERIFY(openConfirm());
        QSignalSpy ended(pane.model(), &LLMsPrefsPaneModel::operationEnded);
        answer(openConfirm(), QStringLiteral("Reinstall mlx-serve"));
        QVERIFY(pane.model()->localServer.mlxBusy);
        QVERIFY(ended.wait(60000));
        QVERIFY(pane.model()->installAlertTitle.startsWith(QStringLiteral("mlx-serve reinstalled")));
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        resetServer();
        standin("POST", "/preferences/mlx/install");
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 1500);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model()->models.mlxRecommended.isEmpty(), 60000);
        pane.model()->selectRecommendedIndex(0);
        pane.model()->setCustomHfInput(QStringLiteral("someone/Plain-Model"));
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::preflightEnded);
        pane.model()->runOperation(&LLMsPrefsPaneModel::checkCustomHFCompatibility);
        QVERIFY(checked.wait(30000));
        pane.model()->models.mlxIsDownloading = true;
        pane.model()->models.mlxDownloadJobId = QStringLiteral("job");
        pane.model()->applyMLXDownloadProgress(
            QJsonObject{{"message", "Downloading Qwen3 4B…"}, {"progress", 0.42}, {"downloaded_bytes", 1500000},
                        {"total_bytes", 4250000000.0}},
            QStringLiteral("Qwen3"));
        QCOMPARE(pane.downloadProgressText()->text(), QStringLiteral("Downloading Qwen3 4B…"));
        QVERIFY(pane.grab().save(shotPath("llms-prefs-" + appearance.suffix())));
        pane.model()->models.mlxIsDownloading = false;
    }
};

KAVO_TEST(TestLLMsPrefsPane)
#include "TestLLMsPrefsPane.moc"
