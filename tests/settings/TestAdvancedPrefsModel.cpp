#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/Notifications.h"
#include "settings/AdvancedPrefsModel.h"
#include "settings/AdvancedPrefsState.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTime>

#include <array>
#include <memory>

// The Advanced pane's model against a scripted backend: what the loader reads and never writes
// back, the status chain, and the replies of the install, rule and self-review requests.
class TestAdvancedPrefsModel : public QObject
{
    Q_OBJECT
private:
    struct Rig
    {
        ScriptedHttpServer server;
        QHash<QByteArray, ScriptedHttpServer::Response> replies;
        std::unique_ptr<StaticBackendEndpoint> endpoint;
        std::unique_ptr<PreferencesViewModel> store;
        AdvancedPrefsModel* model = nullptr;

        explicit Rig(const QJsonObject& prefs)
        {
            replies.insert("/preferences", ScriptedHttpServer::json(200, QJsonDocument(prefs).toJson()));
            server.setHandler([this](const ScriptedHttpServer::Request& request) {
                QByteArray path = request.target;
                path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
                const QByteArray key = request.method == "GET" ? path : request.method + " " + path;
                if (replies.contains(key))
                    return replies.value(key);
                if (replies.contains(path))
                    return replies.value(path);
                return ScriptedHttpServer::json(404, "{\"error\": \"not found\"}");
            });
            endpoint = std::make_unique<StaticBackendEndpoint>(server.baseUrl(), QStringLiteral("token"));
            endpoint->setState(BackendState::ready());
            store = std::make_unique<PreferencesViewModel>();
            store->setBackend(endpoint.get());
            QSignalSpy loaded(store.get(), &PreferencesViewModel::loadFinished);
            store->loadPreferences(endpoint.get());
            loaded.wait(30000);
            model = AdvancedPrefsModel::forStore(store.get(), endpoint.get());
        }
        void reply(const QByteArray& key, int status, const QByteArray& body) { replies.insert(key, ScriptedHttpServer::json(status, body)); }
        int posts(const QByteArray& path) const
        {
            int count = 0;
            for (const ScriptedHttpServer::Request& request : server.requests)
                count += request.method == "POST" && request.target == path ? 1 : 0;
            return count;
        }
        QJsonObject lastBody(const QByteArray& path) const
        {
            for (qsizetype i = server.requests.size() - 1; i >= 0; --i)
                if (server.requests.at(i).target == path)
                    return QJsonDocument::fromJson(server.requests.at(i).body).object();
            return {};
        }
        bool refresh()
        {
            QSignalSpy finished(model, &AdvancedPrefsModel::refreshFinished);
            model->loadFromPreferences();
            return finished.wait(30000);
        }
        bool act(const std::function<void()>& action)
        {
            QSignalSpy finished(model, &AdvancedPrefsModel::actionFinished);
            action();
            return finished.wait(30000);
        }
    };

    static QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

    // A switch that saves one key, and where the key lives ("" for a top-level preference).
    struct OneKeySwitch
    {
        bool AdvancedPrefsState::*field;
        const char* section;
        const char* key;
    };
    static const std::array<OneKeySwitch, 10>& oneKeySwitches()
    {
        static const std::array<OneKeySwitch, 10> switches{{
            {&AdvancedPrefsState::personalNoticingEnabled, "_config_consolidation", "personal_noticing_enabled"},
            {&AdvancedPrefsState::personalPatternObservationsEnabled, "_config_consolidation", "personal_pattern_observations_enabled"},
            {&AdvancedPrefsState::vaultNoticingEnabled, "_config_consolidation", "vault_noticing_enabled"},
            {&AdvancedPrefsState::vaultAmbientInjectionEnabled, "_config_vault_search", "ambient_foreground_injection"},
            {&AdvancedPrefsState::reflectionEnabled, "_config_ledger_reflection", "enabled"},
            {&AdvancedPrefsState::skillsCuratorEnabled, "", "skills_curator_enabled"},
            {&AdvancedPrefsState::skillsCuratorDryRun, "", "skills_curator_dry_run"},
            {&AdvancedPrefsState::skillsLifecycleEnabled, "", "skills_lifecycle_enabled"},
            {&AdvancedPrefsState::skillsAllowIdleTickMutations, "", "skills_allow_idle_tick_mutations"},
            {&AdvancedPrefsState::webhooksEnabled, "", "webhooks_enabled"},
        }};
        return switches;
    }

    // The switches whose saves are awaited (a key in a section: "section.key").
    struct AwaitedSwitch
    {
        const char* key;
        bool AdvancedPrefsState::*field;
    };
    static const std::array<AwaitedSwitch, 9>& awaitedSwitches()
    {
        static const std::array<AwaitedSwitch, 9> switches{{
            {"_config_consolidation.personal_noticing_enabled", &AdvancedPrefsState::personalNoticingEnabled},
            {"_config_consolidation.personal_pattern_observations_enabled", &AdvancedPrefsState::personalPatternObservationsEnabled},
            {"_config_consolidation.vault_noticing_enabled", &AdvancedPrefsState::vaultNoticingEnabled},
            {"_config_vault_search.ambient_foreground_injection", &AdvancedPrefsState::vaultAmbientInjectionEnabled},
            {"_config_ledger_reflection.enabled", &AdvancedPrefsState::reflectionEnabled},
            {"_config_file_watcher.enabled", &AdvancedPrefsState::fileWatcherEnabled},
            {"_config_text_evolution.enabled", &AdvancedPrefsState::textEvolutionEnabled},
            {"include_cli_tools", &AdvancedPrefsState::cliToolsEnabled},
            {"allow_web_act_scripts", &AdvancedPrefsState::webActScriptsEnabled},
        }};
        return switches;
    }
    // Buttons that run one backend request and answer with an alert, and the status each reloads.
    struct RuntimeAction
    {
        const char* name;
        void (AdvancedPrefsModel::*run)();
        const char* path;
        const char* statusPath;
    };
    static const std::array<RuntimeAction, 6>& runtimeActions()
    {
        static const std::array<RuntimeAction, 6> actions{{
            {"kraken install", &AdvancedPrefsModel::installKraken, "/preferences/advanced/kraken/install", ""},
            {"kraken remove", &AdvancedPrefsModel::removeKraken, "/preferences/advanced/kraken/remove", ""},
            {"backend sync", &AdvancedPrefsModel::syncBackendPackages, "/preferences/advanced/backend/sync", ""},
            {"playwright", &AdvancedPrefsModel::installPlaywright, "/preferences/advanced/playwright/install",
             "/preferences/advanced/playwright/status"},
            {"utility download", &AdvancedPrefsModel::downloadUtilityModel, "/preferences/utility_model/install",
             "/preferences/utility_model/status"},
            {"utility unload", &AdvancedPrefsModel::unloadUtilityModel, "/preferences/utility_model/unload",
             "/preferences/utility_model/status"},
        }};
        return actions;
    }
    int gets(const Rig& rig, const QByteArray& path) const
    {
        int count = 0;
        for (const ScriptedHttpServer::Request& request : rig.server.requests)
            count += request.method == "GET" && request.target == path ? 1 : 0;
        return count;
    }

private slots:
    void init() { AdvancedPrefsModel::setTranscriptionPollInterval(std::chrono::milliseconds(50)); }

    void loaderFallbacks_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("interval 0") << QByteArray("{\"skills_curator_interval_hours\": 0}") << "interval" << QVariant(qint64(1));
        QTest::newRow("interval -3") << QByteArray("{\"skills_curator_interval_hours\": -3}") << "interval" << QVariant(qint64(1));
        QTest::newRow("interval missing") << QByteArray("{}") << "interval" << QVariant(qint64(168));
        QTest::newRow("interval 1000") << QByteArray("{\"skills_curator_interval_hours\": 1000}") << "interval" << QVariant(qint64(1000));
        QTest::newRow("stale missing") << QByteArray("{}") << "stale" << QVariant(qint64(30));
        QTest::newRow("archive 0") << QByteArray("{\"skills_archive_after_days\": 0}") << "archive" << QVariant(qint64(1));
        QTest::newRow("browser firefox") << QByteArray("{\"playwright_browser\": \"firefox\"}") << "browser" << QVariant("chromium");
        QTest::newRow("browser Chrome") << QByteArray("{\"playwright_browser\": \"Chrome\"}") << "browser" << QVariant("chromium");
        QTest::newRow("browser empty") << QByteArray("{\"playwright_browser\": \"\"}") << "browser" << QVariant("chromium");
        QTest::newRow("browser msedge") << QByteArray("{\"playwright_browser\": \"msedge\"}") << "browser" << QVariant("msedge");
        QTest::newRow("evolution missing") << QByteArray("{}") << "evolution" << QVariant(false);
        QTest::newRow("evolution number") << QByteArray("{\"_config_text_evolution\": {\"enabled\": 1}}") << "evolution" << QVariant(true);
        QTest::newRow("evolution text") << QByteArray("{\"_config_text_evolution\": {\"enabled\": \"true\"}}") << "evolution" << QVariant(false);
        QTest::newRow("lora stays off") << QByteArray("{\"_config_evolution_training\": {\"lora_training_enabled\": true}}") << "lora"
                                        << QVariant(false);
        QTest::newRow("noticing missing") << QByteArray("{}") << "noticing" << QVariant(true);
        QTest::newRow("ambient missing") << QByteArray("{}") << "ambient" << QVariant(true);
        QTest::newRow("rules as object") << QByteArray("{\"_config_file_watcher\": {\"enabled\": true, \"rules\": {\"a\": 1}}}")
                                         << "rules" << QVariant(0);
        QTest::newRow("hours absent") << QByteArray("{}") << "hours" << QVariant("always");
        QTest::newRow("hours text") << QByteArray("{\"activeHoursV1\": \"9-5\"}") << "hours" << QVariant("always");
        QTest::newRow("hours non-object") << QByteArray("{\"activeHoursV1\": [3]}") << "hours" << QVariant("always");
        QTest::newRow("hours window") << QByteArray("{\"activeHoursV1\": [{\"start\": \"9:5\", \"end\": \"24:00\", \"weekdays\": [6, 0, 7, -1, 0]}, {\"start\": \"1:00\"}]}")
                                      << "hours" << QVariant("custom 09:05-22:00 [0,6]");
        QTest::newRow("hours empty days") << QByteArray("{\"activeHoursV1\": [{\"weekdays\": []}]}") << "hours" << QVariant("custom 08:00-22:00 []");
        QTest::newRow("hours days text") << QByteArray("{\"activeHoursV1\": [{\"weekdays\": \"mon\"}]}") << "hours"
                                         << QVariant("custom 08:00-22:00 [0,1,2,3,4,5,6]");
    }
    void loaderFallbacks()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        Rig rig(QJsonDocument::fromJson(prefs).object());
        rig.model->loadFromPreferences();
        const AdvancedPrefsState& s = rig.model->state();
        QVariant actual;
        if (field == "interval")
            actual = s.skillsCuratorIntervalHours;
        else if (field == "stale")
            actual = s.skillsStaleAfterDays;
        else if (field == "archive")
            actual = s.skillsArchiveAfterDays;
        else if (field == "browser")
            actual = s.playwrightBrowser;
        else if (field == "evolution")
            actual = s.textEvolutionEnabled;
        else if (field == "lora")
            actual = s.loraTrainingEnabled;
        else if (field == "noticing")
            actual = s.personalNoticingEnabled && s.personalPatternObservationsEnabled && s.vaultNoticingEnabled;
        else if (field == "ambient")
            actual = s.vaultAmbientInjectionEnabled;
        else if (field == "rules")
            actual = int(s.fileWatcherRules.size());
        else if (field == "hours") {
            QList<int> days = s.activeHoursWeekdays.values();
            std::sort(days.begin(), days.end());
            QStringList dayTexts;
            for (int day : days)
                dayTexts.append(QString::number(day));
            actual = s.activeHoursMode == QLatin1String("always")
                         ? QStringLiteral("always")
                         : QStringLiteral("custom %1-%2 [%3]")
                               .arg(formatActiveHoursTime(s.activeHoursStart), formatActiveHoursTime(s.activeHoursEnd), dayTexts.join(','));
        }
        QCOMPARE(actual.toString(), expected.toString());
        // Loading shows the stored values and writes none of them back.
        QVERIFY(rig.refresh());
        QCOMPARE(rig.posts("/preferences"), 0);
    }

    void transcriptionStatusTexts_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        QTest::newRow("no engine here") << QByteArray("{\"apple_silicon\": false, \"ready\": true}") << true
                                        << QStringLiteral("File transcription is not available on this computer.") << true;
        QTest::newRow("installing") << QByteArray("{\"installing\": true}") << true << QString::fromUtf8("Installing\u2026") << false;
        QTest::newRow("ready with detail") << QByteArray("{\"ready\": true, \"detail\": \"small model\"}") << true << "small model" << false;
        QTest::newRow("detail instead") << QByteArray("{\"detail\": \"half done\"}") << true << "half done" << true;
        QTest::newRow("package missing") << QByteArray("{}") << true << QString::fromUtf8("Speech engine not installed \u2014 click Install.") << true;
        QTest::newRow("model missing") << QByteArray("{\"package_installed\": true}") << true
                                       << QString::fromUtf8("Speech model missing \u2014 click Install.") << true;
        QTest::newRow("switch off") << QByteArray("{\"package_installed\": true, \"model_ready\": true}") << false
                                    << "Installed, but Allow transcription is off." << false;
        QTest::newRow("not ready") << QByteArray("{\"package_installed\": true, \"model_ready\": true}") << true << "Not ready" << false;
    }
    void transcriptionStatusTexts()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, switchOn);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        Rig rig(QJsonObject{{"allow_local_transcription", switchOn}});
        rig.reply("/preferences/advanced/transcription/status", 200, status);
        rig.model->loadFromPreferences();
        QVERIFY(rig.refresh());
        QCOMPARE(rig.model->transcriptionStatusText(), text);
        QCOMPARE(rig.model->transcriptionStatusIsWarning(), warning);
        QCOMPARE(rig.model->canInstallTranscription(), !status.contains("apple_silicon") && !status.contains("installing"));
    }

    void statusChainAppliesReplies()
    {
        Rig rig(object("{\"allow_local_transcription\": false, \"webhooks_enabled\": true}"));
        rig.reply("/preferences/advanced/transcription/status", 200,
                  "{\"ready\": true, \"package_installed\": true, \"model_ready\": true, \"detail\": \"\", \"pref_on\": true}");
        rig.reply("/preferences/advanced/playwright/status", 200, "{\"available\": true}");
        rig.reply("/preferences/utility_model/status", 200, "{\"model_repo\": \"/models/tiny\", \"loaded\": true}");
        rig.reply("/evolution/capability_metrics", 200,
                  "{\"signal_count\": 9, \"window_days\": 0, \"by_source\": {\"research\": {\"signals\": 3, \"successes\": 2}, "
                  "\"kanban\": {\"signals\": 6, \"successes\": 5}}}");
        rig.reply("/evolution/pending_skills", 200, "{\"count\": 3.9}");
        // A webhook status body is applied whatever its status.
        rig.reply("/preferences/webhooks/status", 500, "{\"enabled\": false, \"sources\": [{\"source\": \"github\"}]}");
        rig.reply("/preferences/outbound_webhooks", 200, "{\"outbound_webhooks\": [{\"slug\": \"notion\"}]}");
        rig.reply("/background/reflection/status", 200, "{\"enabled\": true, \"last_run\": {\"last_week_id\": \"2026-W01\"}}");
        rig.reply("/skills/archived", 200, "{\"archived\": [\"a\", \"b\"]}");
        rig.reply("/skills/lifecycle_status", 200, "{\"last_counts\": {\"pending_rejected\": 2}}");
        QVERIFY(rig.refresh());
        const AdvancedPrefsState& s = rig.model->state();
        QVERIFY(s.localTranscriptionEnabled);
        QCOMPARE(rig.model->transcriptionStatusText(), QStringLiteral("Ready"));
        QVERIFY(s.playwrightAvailable && s.playwrightBrowsersReady && s.webActConfigEnabled && s.webActStatusLoaded);
        QCOMPARE(s.utilityModelSelection, QStringLiteral("__custom_model__"));
        QVERIFY(s.utilityEnabled);
        QCOMPARE(s.capabilityWindowDays, qint64(1));
        QCOMPARE(s.capabilitySourceRows.size(), 2);
        QCOMPARE(s.capabilitySourceRows.first().source, QStringLiteral("kanban"));
        QCOMPARE(s.pendingProposalCount, qint64(3));
        QVERIFY(!s.webhooksEnabled);
        QCOMPARE(s.webhookSources.first().capability, QStringLiteral("full_turn"));
        QCOMPARE(s.outboundWebhooks.size(), 1);
        QVERIFY(s.reflectionEnabled);
        QCOMPARE(s.reflectionLastWeek, QStringLiteral("2026-W01"));
        QCOMPARE(s.reflectionLastRanAt, QString());
        QCOMPARE(s.archivedWorkflowNames, (QStringList{"a", "b"}));
        QCOMPARE(s.skillsLifecycleInfoMessage,
                 QStringLiteral("Last lifecycle run: pending proposals auto-rejected 2, scheduled prompts updated 0."));
        // Status replies are shown, not saved: no preference, no utility toggle went out.
        QCOMPARE(rig.posts("/preferences"), 0);
        QCOMPARE(rig.posts("/preferences/utility_model/toggle"), 0);
        QCOMPARE(rig.posts("/preferences/utility_model/set_model"), 0);
    }

    void failedStatusLoads()
    {
        Rig rig(object("{}"));
        QVERIFY(rig.refresh());
        const AdvancedPrefsState& s = rig.model->state();
        QVERIFY(s.transcriptionStatusLoaded);
        QCOMPARE(rig.model->transcriptionStatusText(), QStringLiteral("Could not load status. Check that Kavo is running."));
        QVERIFY(rig.model->transcriptionStatusIsWarning());
        QVERIFY(rig.model->canInstallTranscription());
        QVERIFY(!s.webActStatusLoaded);
        QVERIFY(!s.capabilityMetricsLoaded);
        QVERIFY(!rig.model->webActSwitchEnabled());
    }

    void transcriptionInstall_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("success") << 200 << QByteArray("{\"ok\": true}") << "File transcription" << "Installation completed.";
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\": false, \"message\": \"disk full\"}") << "File transcription install failed"
                                  << "disk full";
        QTest::newRow("500 with ok") << 500 << QByteArray("{\"ok\": true}") << "File transcription install failed" << "Installation failed.";
        QTest::newRow("rate limited") << 429 << QByteArray("{}") << "File transcription" << "Too many Install attempts. Try again shortly.";
    }
    void transcriptionInstall()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Rig rig(object("{}"));
        rig.reply("/preferences/advanced/transcription/status", 200, "{\"installing\": false}");
        rig.reply("POST /preferences/advanced/transcription/install", status, body);
        int notices = 0;
        QObject context;
        Notifications::addObserver(QStringLiteral("kavo.capabilityPrefsDidChange"), &context,
                                   [&notices](const auto&) { ++notices; });
        QVERIFY(rig.act([&] { rig.model->installLocalTranscription(); }));
        const AdvancedPrefsState& s = rig.model->state();
        QCOMPARE(s.installAlertTitle, title);
        QCOMPARE(s.installAlertMessage, message);
        QVERIFY(s.showInstallAlert);
        QVERIFY(!s.transcriptionInstalling);
        QCOMPARE(notices > 0, title == "File transcription" && message == "Installation completed.");
    }

    void busyInstallWaitsForTheBackend()
    {
        // Slow enough that the poll's budget outlasts a loaded machine's status chain.
        AdvancedPrefsModel::setTranscriptionPollInterval(std::chrono::milliseconds(300));
        Rig rig(object("{}"));
        rig.reply("/preferences/advanced/transcription/status", 200, "{\"installing\": true}");
        rig.reply("POST /preferences/advanced/transcription/install", 409, "");
        QSignalSpy finished(rig.model, &AdvancedPrefsModel::actionFinished);
        rig.model->installLocalTranscription();
        QTRY_VERIFY_WITH_TIMEOUT(rig.model->isTranscriptionPollRunning(), 30000);
        QVERIFY(rig.model->state().optionalCapabilitiesExpanded);
        QVERIFY(!rig.model->canInstallTranscription());
        // The status chain of a load does not wait behind the poll, and starts no second one.
        QVERIFY(rig.refresh());
        QVERIFY(rig.model->isTranscriptionPollRunning());
        rig.reply("/preferences/advanced/transcription/status", 200,
                  "{\"installing\": false, \"ready\": true, \"package_installed\": true, \"model_ready\": true}");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(rig.model->state().installAlertTitle, QStringLiteral("File transcription"));
        QCOMPARE(rig.model->state().installAlertMessage, QStringLiteral("Installation completed."));
        QVERIFY(!rig.model->isTranscriptionPollRunning());
    }

    void reflectionRunNowReportsHttpErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << 200 << QByteArray("{\"open_loops\": 1}") << "Wrote insights block. Opened 1 follow-up loop.";
        QTest::newRow("server error") << 500 << QByteArray("{\"error\": \"internal error\"}") << "Error: internal error";
        QTest::newRow("error without body") << 502 << QByteArray("<html>") << "Error: HTTP 502";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << "Wrote insights block. Opened 0 follow-up loops.";
    }
    void reflectionRunNowReportsHttpErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Rig rig(object("{}"));
        rig.reply("POST /background/reflection/run_now", status, body);
        QVERIFY(rig.act([&] { rig.model->runReflectionNow(); }));
        QCOMPARE(rig.model->state().reflectionInfoMessage, message);
        QVERIFY(!rig.model->state().reflectionBusy);
    }

    void failedRuleSaveKeepsRuleAndList()
    {
        Rig rig(object("{\"_config_file_watcher\": {\"enabled\": true, \"rules\": [{\"name\": \"shots\", \"path\": \"~/Desktop\", \"x\": 1}]}}"));
        rig.model->loadFromPreferences();
        rig.reply("POST /preferences", 500, "{\"error\": \"nope\"}");
        rig.model->setDraft(&AdvancedPrefsState::fwNewName, QStringLiteral("notes"));
        rig.model->setDraft(&AdvancedPrefsState::fwNewPath, QStringLiteral(" ~/notes "));
        QVERIFY(rig.act([&] { rig.model->addFileWatcherRule(); }));
        const AdvancedPrefsState& s = rig.model->state();
        QCOMPARE(s.fileWatcherRules.size(), 1);
        QCOMPARE(s.fwNewName, QStringLiteral("notes"));
        QVERIFY(s.showWebhookInfoAlert);
        QCOMPARE(s.webhookInfoAlertTitle, QStringLiteral("Could not save file watcher rules"));
        // Accepted: the whole list goes out, unknown keys kept, the editor resets.
        rig.reply("POST /preferences", 200, "{\"ok\": true}");
        QVERIFY(rig.act([&] { rig.model->addFileWatcherRule(); }));
        QTRY_COMPARE_WITH_TIMEOUT(rig.model->state().fwNewName, QString(), 30000);
        const QJsonObject sent = rig.lastBody("/preferences").value("_config_file_watcher").toObject();
        QCOMPARE(sent.value("rules").toArray().size(), 2);
        QCOMPARE(sent.value("rules").toArray().at(0).toObject().value("x").toInt(), 1);
        const QJsonObject added = sent.value("rules").toArray().at(1).toObject();
        QCOMPARE(added.value("path").toString(), QStringLiteral("~/notes"));
        QCOMPARE(added.value("glob").toString(), QStringLiteral("*"));
        QCOMPARE(added.value("debounce_sec").toInt(), 2);
        QCOMPARE(added.value("capability").toString(), QStringLiteral("notify_only"));
        QCOMPARE(s.fwNewGlob, QStringLiteral("*"));
    }

    void webhookAddFailureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("created without secret") << 201 << QByteArray("{}") << "HTTP 201";
        QTest::newRow("refused with error") << 400 << QByteArray("{\"error\": \"bad name\"}") << "bad name";
        QTest::newRow("refused plain") << 409 << QByteArray("nope") << "HTTP 409";
    }
    void webhookAddFailureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Rig rig(object("{}"));
        rig.reply("POST /preferences/webhooks/sources", status, body);
        rig.model->setDraft(&AdvancedPrefsState::webhookNewSourceName, QStringLiteral("  github \n"));
        QVERIFY(rig.act([&] { rig.model->addWebhookSource(); }));
        const AdvancedPrefsState& s = rig.model->state();
        QCOMPARE(s.webhookInfoAlertTitle, QStringLiteral("Could not add source"));
        QCOMPARE(s.webhookInfoAlertMessage, message);
        QCOMPARE(s.webhookNewSourceName, QStringLiteral("  github \n"));
        QCOMPARE(rig.lastBody("/preferences/webhooks/sources").value("source").toString(), QStringLiteral("github"));
    }

    void sourceNamesTravelAsOneCheckedSegment()
    {
        Rig rig(object("{}"));
        QVERIFY(rig.act([&] { rig.model->rotateWebhookSource(QStringLiteral("../../preferences")); }));
        QVERIFY(rig.act([&] { rig.model->removeOutboundWebhook(QStringLiteral("a/b")); }));
        QCOMPARE(rig.posts("/preferences/webhooks/sources/_invalid_id_/rotate"), 1);
        bool sawDelete = false;
        for (const ScriptedHttpServer::Request& request : rig.server.requests)
            sawDelete = sawDelete || (request.method == "DELETE" && request.target == "/preferences/outbound_webhooks/_invalid_id_");
        QVERIFY(sawDelete);
    }

    void utilitySelection()
    {
        Rig rig(object("{}"));
        rig.reply("/preferences/utility_model/status", 200, "{\"model_repo\": \"mlx-community/Qwen3.5-2B-4bit\", \"enabled\": true}");
        rig.reply("POST /preferences/utility_model/set_model", 500, "{\"ok\": true}");
        QVERIFY(rig.act([&] { rig.model->refreshUtilityModelStatus(); }));
        QCOMPARE(rig.model->state().utilityModelSelection, QStringLiteral("mlx-community/Qwen3.5-2B-4bit"));
        // Cancelling the chooser puts the picker back and sends nothing.
        QSignalSpy asked(rig.model, &AdvancedPrefsModel::utilityModelPathRequested);
        rig.model->setUtilityModelSelection(QStringLiteral("__select_model__"));
        QCOMPARE(asked.count(), 1);
        rig.model->utilityModelPathChosen(QStringLiteral("   "));
        QCOMPARE(rig.model->state().utilityModelSelection, QStringLiteral("mlx-community/Qwen3.5-2B-4bit"));
        QCOMPARE(rig.posts("/preferences/utility_model/set_model"), 0);
        // A chosen folder goes out as chosen; {"ok": true} shows no alert whatever the status.
        QVERIFY(rig.act([&] { rig.model->utilityModelPathChosen(QStringLiteral("/models/tiny")); }));
        QCOMPARE(rig.lastBody("/preferences/utility_model/set_model").value("model_repo").toString(), QStringLiteral("/models/tiny"));
        QVERIFY(!rig.model->state().showInstallAlert);
        rig.reply("POST /preferences/utility_model/set_model", 200, "{\"ok\": false}");
        QVERIFY(rig.act([&] { rig.model->setUtilityModelSelection(QStringLiteral("mlx-community/SmolVLM2-2.2B-Instruct-mlx")); }));
        QCOMPARE(rig.model->state().installAlertMessage, QStringLiteral("Could not set utility model."));
        QCOMPARE(rig.model->state().utilityModelSelection, QStringLiteral("mlx-community/Qwen3.5-2B-4bit"));
    }

    // Each switch sends its one key and nothing else; a section's other keys stay in the store's
    // mirror, and a reload shows the new value.
    void switchesSaveOneKey_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(oneKeySwitches().size()); ++i)
            QTest::newRow(oneKeySwitches()[size_t(i)].key) << i;
    }
    void switchesSaveOneKey()
    {
        QFETCH(int, index);
        const OneKeySwitch& entry = oneKeySwitches()[size_t(index)];
        const QString section = QString::fromLatin1(entry.section);
        const QString key = QString::fromLatin1(entry.key);
        const QString declared = section.isEmpty() ? key : section + u'.' + key;
        QJsonObject prefs;
        if (!section.isEmpty())
            prefs.insert(section, QJsonObject{{"other", 7}});
        Rig rig(prefs);
        QVERIFY(rig.refresh());
        const bool before = rig.model->state().*entry.field;
        rig.reply("POST /preferences", 200, "{\"ok\": true}");
        rig.model->setPreference(declared, !before);
        QCOMPARE(rig.model->state().*entry.field, !before);
        QTRY_COMPARE_WITH_TIMEOUT(rig.posts("/preferences"), 1, 30000);
        const QJsonObject body = rig.lastBody("/preferences");
        QCOMPARE(body.size(), 1);
        if (section.isEmpty()) {
            QCOMPARE(body.value(key).toBool(before), !before);
        } else {
            QCOMPARE(body.value(section).toObject(), (QJsonObject{{key, !before}}));
            QTRY_COMPARE_WITH_TIMEOUT(rig.store->preferenceValue(section).value("other").toInt(), 7, 30000);
            QCOMPARE(rig.store->preferenceValue(section).value(key).toBool(before), !before);
        }
        // The same value again sends nothing.
        rig.model->setPreference(declared, !before);
        QTest::qWait(50);
        QCOMPARE(rig.posts("/preferences"), 1);
    }

    // A refused awaited switch, in a section or not, shows the stored value again.
    void refusedSwitchesRevert_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("stored");
        for (int i = 0; i < int(awaitedSwitches().size()); ++i) {
            const QByteArray key(awaitedSwitches()[size_t(i)].key);
            QTest::newRow(key + " on") << i << true;
            QTest::newRow(key + " off") << i << false;
        }
    }
    void refusedSwitchesRevert()
    {
        QFETCH(int, index);
        QFETCH(bool, stored);
        const AwaitedSwitch& entry = awaitedSwitches()[size_t(index)];
        const QString key = QString::fromLatin1(entry.key);
        const QString section = key.contains(u'.') ? key.section(u'.', 0, 0) : QString();
        QJsonObject prefs;
        if (section.isEmpty())
            prefs.insert(key, stored);
        else
            prefs.insert(section, QJsonObject{{key.section(u'.', 1), stored}, {"other", 7}});
        Rig rig(prefs);
        QVERIFY(rig.refresh());
        QCOMPARE(rig.model->state().*entry.field, stored);
        rig.reply("POST /preferences", 500, "{\"error\": \"nope\"}");
        QSignalSpy finished(rig.model, &AdvancedPrefsModel::actionFinished);
        rig.model->setPreference(key, !stored);
        QCOMPARE(rig.model->state().*entry.field, !stored);
        QVERIFY(finished.wait(30000));
        QCOMPARE(rig.posts("/preferences"), 1);
        QCOMPARE(rig.model->state().*entry.field, stored);
        if (!section.isEmpty())
            QCOMPARE(rig.store->preferenceValue(section).value("other").toInt(), 7);
    }

    // Active hours: "always" writes an empty list; an edit of the custom window writes it first
    // and keeps the stored windows after it.
    void activeHoursSaves()
    {
        Rig rig(object("{\"activeHoursV1\": [{\"start\": \"09:00\", \"end\": \"17:00\", \"weekdays\": [0, 1]},"
                       " {\"start\": \"22:00\", \"end\": \"06:00\", \"weekdays\": [5], \"note\": \"night\"}]}"));
        QVERIFY(rig.refresh());
        QCOMPARE(rig.model->state().activeHoursMode, QStringLiteral("custom"));
        rig.reply("POST /preferences", 200, "{\"ok\": true}");
        rig.model->setActiveHoursEnd(QTime(18, 30));
        QTRY_COMPARE_WITH_TIMEOUT(rig.posts("/preferences"), 1, 30000);
        QJsonArray windows = rig.lastBody("/preferences").value("activeHoursV1").toArray();
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows.at(0).toObject(),
                 (QJsonObject{{"start", "09:00"}, {"end", "18:30"}, {"weekdays", QJsonArray{0, 1}}}));
        QCOMPARE(windows.at(1).toObject().value("note").toString(), QStringLiteral("night"));
        rig.model->setActiveHoursWeekday(6, true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.posts("/preferences"), 2, 30000);
        windows = rig.lastBody("/preferences").value("activeHoursV1").toArray();
        QCOMPARE(windows.at(0).toObject().value("weekdays").toArray(), (QJsonArray{0, 1, 6}));
        QCOMPARE(windows.size(), 2);
        rig.model->setActiveHoursMode(QStringLiteral("always"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.posts("/preferences"), 3, 30000);
        QCOMPARE(rig.lastBody("/preferences").value("activeHoursV1").toArray(), QJsonArray());
        QVERIFY(!rig.model->state().activeHoursSaving);
    }

    // Only the reply's "ok" decides (not the HTTP status); the message comes from the fields each
    // action reads, else its fallback; installs that change a status reload it before the alert.
    void runtimeActionAlerts_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("kraken 500 with ok") << 0 << 500 << QByteArray("{\"ok\": true}") << "Kraken OCR" << "Installation completed.";
        QTest::newRow("kraken error") << 0 << 200 << QByteArray("{\"ok\": false, \"error\": \"no pip\"}")
                                      << "Kraken OCR install failed" << "no pip";
        QTest::newRow("kraken removed") << 1 << 200 << QByteArray("{\"ok\": true}") << "Kraken OCR"
                                        << "Kraken OCR environment has been removed.";
        QTest::newRow("remove not json") << 1 << 200 << QByteArray("gone") << "Remove Kraken OCR failed" << "Removal failed.";
        QTest::newRow("sync message") << 2 << 200 << QByteArray("{\"ok\": true, \"message\": \"3 updated\"}") << "Backend packages"
                                      << "3 updated";
        QTest::newRow("sync ok absent") << 2 << 200 << QByteArray("{}") << "Update backend packages failed" << "Update failed.";
        QTest::newRow("playwright") << 3 << 200 << QByteArray("{\"ok\": true}") << "Playwright" << "Installation completed.";
        QTest::newRow("playwright failed") << 3 << 500 << QByteArray("{\"ok\": false, \"message\": \"npm missing\"}")
                                           << "Playwright install failed" << "npm missing";
        QTest::newRow("download") << 4 << 200 << QByteArray("{\"ok\": true}") << "Utility model" << "Model downloaded successfully.";
        QTest::newRow("download error unread") << 4 << 200 << QByteArray("{\"ok\": false, \"error\": \"x\"}")
                                               << "Utility model download failed" << "Download failed.";
        QTest::newRow("unload refused") << 5 << 500 << QByteArray("{}") << "Utility model" << "Could not unload utility model.";
        QTest::newRow("unloaded") << 5 << 200 << QByteArray("{\"ok\": true}") << "" << "";
    }
    void runtimeActionAlerts()
    {
        QFETCH(int, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const RuntimeAction& entry = runtimeActions()[size_t(action)];
        Rig rig(object("{}"));
        rig.reply("/preferences/advanced/playwright/status", 200, "{\"available\": true}");
        rig.reply("/preferences/utility_model/status", 200, "{\"enabled\": true, \"loaded\": true}");
        QVERIFY(rig.refresh());
        rig.reply(QByteArray("POST ") + entry.path, status, body);
        const QByteArray statusPath(entry.statusPath);
        const int statusLoadsBefore = statusPath.isEmpty() ? 0 : gets(rig, statusPath);
        QVERIFY(rig.act([&] { (rig.model->*entry.run)(); }));
        QCOMPARE(rig.posts(entry.path), 1);
        const AdvancedPrefsState& s = rig.model->state();
        QCOMPARE(s.showInstallAlert, !title.isEmpty());
        if (!title.isEmpty()) {
            QCOMPARE(s.installAlertTitle, title);
            QCOMPARE(s.installAlertMessage, message);
        }
        QVERIFY(!s.isOptionalCapabilityBusy());
        if (!statusPath.isEmpty())
            QVERIFY(gets(rig, statusPath) > statusLoadsBefore);
    }

    // The utility switch: a refusal says why (or the fallback) and the status is read again.
    void utilityToggleAlerts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << QByteArray("{\"ok\": true}") << QString();
        QTest::newRow("refused with message") << QByteArray("{\"ok\": false, \"message\": \"busy\"}") << "busy";
        QTest::newRow("refused") << QByteArray("{\"ok\": false, \"message\": \"\"}") << "Could not update utility model setting.";
    }
    void utilityToggleAlerts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Rig rig(object("{}"));
        rig.reply("/preferences/utility_model/status", 200, "{\"enabled\": true}");
        QVERIFY(rig.refresh());
        rig.reply("POST /preferences/utility_model/toggle", 200, body);
        const int statusLoads = gets(rig, "/preferences/utility_model/status");
        rig.model->setUtilityEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model->state().utilityBusy && gets(rig, "/preferences/utility_model/status") > statusLoads, 30000);
        QCOMPARE(rig.lastBody("/preferences/utility_model/toggle"), (QJsonObject{{"enabled", false}}));
        QCOMPARE(rig.model->state().showInstallAlert, !message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(rig.model->state().installAlertTitle, QStringLiteral("Utility model"));
            QCOMPARE(rig.model->state().installAlertMessage, message);
        }
    }
};

KAVO_TEST(TestAdvancedPrefsModel)
#include "TestAdvancedPrefsModel.moc"
