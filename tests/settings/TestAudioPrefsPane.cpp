#include "app/BackendState.h"
#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AudioClipPlayer.h"
#include "platform/PluginLibrary.h"
#include "platform/SpeechSynthesisPlugin.h"
#include "platform/SystemVoice.h"
#include "platform/SystemVoiceCatalog.h"
#include "platform/UserDefaults.h"
#include "platform/WavAudio.h"
#include "settings/AudioPrefsModel.h"
#include "settings/AudioPrefsPane.h"
#include "settings/AudioPrefsTexts.h"
#include "support/StandinPreferences.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/VisibleTexts.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Points the store at a scripted backend and waits for its load to end, answered or refused.
bool audioTestLoadStore(PreferencesViewModel& model, BackendEndpoint* endpoint)
{
    QSignalSpy loaded(&model, &PreferencesViewModel::loadFinished);
    model.setBackend(endpoint);
    model.loadPreferences(endpoint);
    return loaded.wait(30000);
}

QList<SystemVoiceInfo> audioTestVoices()
{
    return {{"en_US:zoe", "zoe", ""}, {"de_DE:Anna", "Anna", "de-DE"}, {"en_GB:Zoe", "Zoe", ""},
            {"xx:plain", "plain", ""}};
}

} // namespace

// The Audio pane: its loader, saves, engines, samples, imports and the robot, against scripted
// backends and the stand-in.
class TestAudioPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    void standin(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        QCOMPARE(m_standin.call(method, path, body), 200);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        AudioClipPlayer::setFactory([] { return std::make_unique<ScriptedClipPlayer>(); });
        SystemVoice::setFactory([] { return std::make_unique<ScriptedSystemVoice>(); });
        SystemVoiceCatalog::setSource(audioTestVoices);
        standin("POST", "test/software/install_seconds", {{"seconds", 0}});
    }
    void cleanupTestCase()
    {
        SystemVoiceCatalog::setSource({});
        m_standin.stop();
    }

    void mlxVoiceLabels_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("US female") << "af_heart" << "Heart (US female)";
        QTest::newRow("US male") << "am_adam" << "Adam (US male)";
        QTest::newRow("UK female") << "bf_emma" << "Emma (UK female)";
        QTest::newRow("UK male") << "bm_george" << "George (UK male)";
        QTest::newRow("other region") << "jf_alpha" << "Alpha (jf)";
        QTest::newRow("no underscore") << "heart" << "heart";
        QTest::newRow("empty prefix") << "_heart" << "_heart";
        QTest::newRow("words") << "af_old mary" << "Old Mary (US female)";
    }
    void mlxVoiceLabels()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        QCOMPARE(AudioPrefsTexts::mlxAudioVoiceLabel(id), label);
    }

    void supertonicOptions()
    {
        using Option = AudioPrefsTexts::VoiceOption;
        QCOMPARE(AudioPrefsTexts::supertonicVoiceOptions({"M1", "custom:anna.json", "F1"}, "M1"),
                 (QList<Option>{{"M1", "M1", false}, {"F1", "F1", false}, {"", "", true}, {"custom:anna.json", "anna", false}}));
        QCOMPARE(AudioPrefsTexts::supertonicVoiceOptions({"M1"}, "custom:old.json"),
                 (QList<Option>{{"M1", "M1", false}, {"custom:old.json", "Unknown voice (custom:old.json)", false}}));
        QCOMPARE(AudioPrefsTexts::supertonicVoiceOptions({"M1"}, ""), (QList<Option>{{"M1", "M1", false}}));
        QCOMPARE(AudioPrefsTexts::supertonicVoiceLabel("custom:.json"), QStringLiteral("custom:.json"));
        QCOMPARE(AudioPrefsTexts::supertonicVoiceLabel("custom:"), QStringLiteral("custom:"));
        QCOMPARE(AudioPrefsTexts::chatterboxVoiceProfile(QJsonObject{{"id", "a"}, {"name", ""}})->name, QStringLiteral("a"));
        QVERIFY(!AudioPrefsTexts::chatterboxVoiceProfile(QJsonObject{{"name", "x"}}));
    }

    void systemVoicesSortedByLabel()
    {
        const QList<AppleVoiceEntry> entries = AudioPrefsTexts::appleVoiceEntries(audioTestVoices());
        QStringList labels;
        for (const AppleVoiceEntry& entry : entries)
            labels << entry.name;
        // Equal labels but for case keep the system's order.
        QCOMPARE(labels, (QStringList{"Anna (de-DE)", "plain", "zoe", "Zoe"}));
        QCOMPARE(entries.first().id, QStringLiteral("de_DE:Anna"));
    }

    void robotTexts_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("routes");
        QTest::addColumn<QString>("loop");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("text");
        QTest::newRow("stopped wins") << true << false << "waiting" << true
                                      << "Conversation stopped. Turn Talk through Reachy Mini off and on in Plugins to resume.";
        QTest::newRow("not routed") << false << false << "waiting" << true
                                    << "Turn on Play replies through Reachy Mini in Plugins so replies speak on the robot.";
        QTest::newRow("waiting") << false << true << "waiting" << true
                                 << "Say \u201C Kavo , \u2026\u201D to start. Keep talking \u2014 say the name again after a pause.";
        QTest::newRow("listening") << false << true << "listening" << true
                                   << "Listening\u2026 keep talking without repeating \u201C Kavo \u201D.";
        QTest::newRow("thinking") << false << true << "thinking" << false << "Thinking\u2026";
        QTest::newRow("needs setup") << false << true << "needs_setup" << false
                                     << "Talk through Reachy Mini needs setup (see below).";
        QTest::newRow("other, ready") << false << true << "Waiting" << true
                                      << "Say \u201C Kavo , \u2026\u201D to start. Keep talking \u2014 say the name again "
                                         "after a pause. Leave Kavo running.";
        QTest::newRow("other, not ready") << false << true << "off" << false
                                          << "Talk through Reachy Mini is on \u2014 finish install if needed.";
    }
    void robotTexts()
    {
        QFETCH(bool, stopped);
        QFETCH(bool, routes);
        QFETCH(QString, loop);
        QFETCH(bool, ready);
        QFETCH(QString, text);
        AudioPrefsState state;
        state.reachyUserStopped = stopped;
        state.reachyRoutesReplies = routes;
        state.reachyLoopState = loop;
        state.reachyListenReady = ready;
        state.reachyAgentName = QStringLiteral(" Kavo ");
        QCOMPARE(AudioPrefsTexts::reachyConversationStatusText(state), text);
    }

    void robotGatesAndHeard()
    {
        AudioPrefsState state;
        QCOMPARE(AudioPrefsTexts::reachyMissingGatesText(state), QString());
        state.reachyMissingGates = {"stt_not_ready", "daemon_unreachable", "odd_gate"};
        QCOMPARE(AudioPrefsTexts::reachyMissingGatesText(state),
                 QStringLiteral("Still needed: wait for on-device speech (STT); start the Reachy daemon; odd_gate."));
        state.reachyLastTranscript = QStringLiteral("hello");
        QCOMPARE(AudioPrefsTexts::reachyLastHeardText(state), QStringLiteral("Heard \u201Chello\u201D."));
        state.reachyLastRejectReason = QStringLiteral("wake_not_heard");
        QCOMPARE(AudioPrefsTexts::reachyLastHeardText(state),
                 QStringLiteral("Heard \u201Chello\u201D \u2014 say \u201CAssistant, \u2026\u201D to start."));
    }

    // What the loader shows for a stored dictionary; it never writes anything back.
    void loaderShowsWithoutWriting_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("supertonicVoice");
        QTest::addColumn<int>("supertonicVoices");
        QTest::addColumn<QString>("chatterboxVoice");
        QTest::addColumn<int>("profiles");
        QTest::newRow("empty store") << QByteArray("{}") << "apple" << "M1" << 10 << "" << 0;
        QTest::newRow("engine case differs") << QByteArray("{\"tts_engine\":\"Supertonic\",\"supertonic_available\":true}")
                                             << "supertonic" << "M1" << 10 << "" << 0;
        QTest::newRow("chatterbox missing, supertonic there")
            << QByteArray("{\"tts_engine\":\"chatterbox\",\"supertonic_available\":true}") << "supertonic" << "M1" << 10 << "" << 0;
        QTest::newRow("chatterbox missing, nothing there") << QByteArray("{\"tts_engine\":\"chatterbox\"}") << "apple" << "M1"
                                                           << 10 << "" << 0;
        QTest::newRow("server voice list") << QByteArray("{\"supertonic_voice\":\"M1\",\"supertonic_voices\":[\"F1\",\"F2\"]}")
                                           << "apple" << "F1" << 2 << "" << 0;
        QTest::newRow("empty voice list") << QByteArray("{\"supertonic_voice\":\"X9\",\"supertonic_voices\":[]}") << "apple"
                                          << "X9" << 10 << "" << 0;
        QTest::newRow("profiles") << QByteArray("{\"tts_engine\":\"chatterbox\",\"chatterbox_installed\":true,"
                                                "\"chatterbox_voices\":[{\"name\":\"x\"},7,{\"id\":\"p1\",\"name\":\"One\"},"
                                                "{\"id\":\"p2\"}]}")
                                  << "chatterbox" << "M1" << 10 << "p1" << 2;
    }
    void loaderShowsWithoutWriting()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(QString, engine);
        QFETCH(QString, supertonicVoice);
        QFETCH(int, supertonicVoices);
        QFETCH(QString, chatterboxVoice);
        QFETCH(int, profiles);
        UserDefaults::standard().remove(QString::fromLatin1(AudioPrefsModel::kSupertonicVoiceDefault));
        ScriptedHttpServer server([prefs](const ScriptedHttpServer::Request& request) {
            if (request.method == "GET" && request.target.startsWith("/preferences"))
                return ScriptedHttpServer::json(200, prefs);
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel store;
        QVERIFY(audioTestLoadStore(store, &endpoint));
        AudioPrefsModel model(&store);
        model.loadFromPreferences();
        const AudioPrefsState& s = model.state();
        QCOMPARE(s.ttsEngine, engine);
        QCOMPARE(s.supertonicVoice, supertonicVoice);
        QCOMPARE(s.supertonicVoices.size(), supertonicVoices);
        QCOMPARE(s.chatterboxVoice, chatterboxVoice);
        QCOMPARE(s.chatterboxVoices.size(), profiles);
        QVERIFY(UserDefaults::standard().contains(QString::fromLatin1(AudioPrefsModel::kConversationModeDefault)));
        QTest::qWait(200);
        QCOMPARE(server.requestCount("POST"), 0);
        for (const ScriptedHttpServer::Request& request : server.requests)
            QVERIFY2(request.method == "GET", request.target.constData());
    }

    // The stand-in serves the voice pane; opening the Audio pane must not turn it off.
    void theStandinKeepsTheVoicePaneOn()
    {
        UserDefaults::standard().setValue(QString::fromLatin1(AudioPrefsModel::kConversationModeDefault), true);
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        AudioPrefsModel model(&store);
        model.loadFromPreferences();
        QVERIFY(model.state().voiceConversationModeEnabled);
        QCOMPARE(UserDefaults::standard().value(QString::fromLatin1(AudioPrefsModel::kConversationModeDefault)), QVariant(true));
    }

    // A failed first load leaves the conversation-mode default alone; a refused save shows the
    // stored value again and leaves the voice default as it was.
    void failedLoadAndSaveKeepStoredValues()
    {
        UserDefaults::standard().setValue(QString::fromLatin1(AudioPrefsModel::kConversationModeDefault), true);
        UserDefaults::standard().setValue(QString::fromLatin1(AudioPrefsModel::kSupertonicVoiceDefault), QStringLiteral("F1"));
        bool prefsUp = false;
        ScriptedHttpServer server([&prefsUp](const ScriptedHttpServer::Request& request) {
            if (request.method == "GET")
                return prefsUp ? ScriptedHttpServer::json(200, "{\"speak_agent_replies\":false,\"supertonic_available\":true}")
                               : ScriptedHttpServer::json(500, "{\"error\":\"down\"}");
            return ScriptedHttpServer::json(500, "{\"error\":\"refused\"}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel store;
        QVERIFY(audioTestLoadStore(store, &endpoint));
        AudioPrefsModel model(&store);
        model.loadFromPreferences();
        QCOMPARE(UserDefaults::standard().value(QString::fromLatin1(AudioPrefsModel::kConversationModeDefault)), QVariant(true));
        prefsUp = true;
        QVERIFY(audioTestLoadStore(store, &endpoint));
        QCOMPARE(UserDefaults::standard().value(QString::fromLatin1(AudioPrefsModel::kConversationModeDefault)), QVariant(false));

        QSignalSpy saved(&model, &AudioPrefsModel::saveFinished);
        model.preferences()->set(QStringLiteral("speak_agent_replies"), true);
        QVERIFY(model.state().speakReplies);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().at(1).toBool(), false);
        QVERIFY(!model.state().speakReplies);
        model.preferences()->set(QStringLiteral("supertonic_voice"), QStringLiteral("M2"));
        QVERIFY(saved.wait(30000));
        QCOMPARE(model.state().supertonicVoice, QStringLiteral("F1"));
        QCOMPARE(UserDefaults::standard().stringValue(QString::fromLatin1(AudioPrefsModel::kSupertonicVoiceDefault)),
                 QStringLiteral("F1"));
    }

    // Engine switch, on-device status polling to "ready", its voice and sample, and repair.
    void languageFieldsAreTitled()
    {
        // A field holding its value shows no placeholder, so its title stands beside it.
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        AudioPrefsPane pane(&store, PreferencesEnvironment{});
        pane.show();
        const QList<std::pair<QLineEdit*, QString>> fields{{pane.supertonicLanguageField(), QStringLiteral("Language")},
                                                           {pane.chatterboxLanguageField(), QStringLiteral("Language ID")}};
        for (const auto& [field, title] : fields) {
            QTRY_COMPARE(field->text(), QStringLiteral("en"));
            QVERIFY2(shownLabelTexts(field->parentWidget()).contains(title), qPrintable(title));
            QCOMPARE(field->accessibleName(), title);
        }
    }

    // The system voices' block says when their plug-in is missing, and only then.
    void systemVoicesSayWhenTheirPlugInIsMissing()
    {
        const QStringList buildFolders = PluginLibrary::searchFolders();
        const QTemporaryDir empty;
        for (const bool installed : {true, false}) {
            PluginLibrary::setSearchFolders(installed ? buildFolders : QStringList{empty.path()});
            PreferencesViewModel store;
            QVERIFY(m_standin.load(store));
            AudioPrefsPane pane(&store, PreferencesEnvironment{});
            pane.show();
            pane.enginePicker()->setCurrentIndex(pane.enginePicker()->findData("apple"));
            emit pane.enginePicker()->activated(pane.enginePicker()->currentIndex());
            QTRY_COMPARE(pane.model()->state().ttsEngine, QStringLiteral("apple"));
            QTRY_VERIFY(shownLabelTexts(&pane).contains(QStringLiteral("System voice")));
            QCOMPARE(shownLabelTexts(&pane).contains(SpeechSynthesisPlugin::notInstalledText()), !installed);
        }
        PluginLibrary::setSearchFolders(buildFolders);
    }

    void onDeviceEngine()
    {
        UserDefaults::standard().remove(QString::fromLatin1(AudioPrefsModel::kSupertonicVoiceDefault));
        standin("POST", "test/audio/mlx_audio", {{"status", "missing"}});
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        AudioPrefsPane pane(&store, PreferencesEnvironment{});
        AudioPrefsModel* model = pane.model();
        model->mlxRecheckDelay = std::chrono::milliseconds(150);
        model->repairRefreshDelay = std::chrono::milliseconds(50);
        pane.show();
        QSignalSpy saved(model, &AudioPrefsModel::saveFinished);
        pane.enginePicker()->setCurrentIndex(pane.enginePicker()->findData("mlx_audio"));
        emit pane.enginePicker()->activated(pane.enginePicker()->currentIndex());
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().at(0).toJsonObject(),
                 (QJsonObject{{"tts_engine", "mlx_audio"}, {"use_supertonic_tts", false}}));
        QVERIFY(saved.first().at(1).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(model->state().mlxAudioStatus, QStringLiteral("missing"), 30000);
        QVERIFY(shownLabelTexts(&pane).contains(
            "On-device speech sets itself up automatically in the background. Until it's ready, Kavo keeps using your "
            "current voice."));
        // The re-check keeps asking while the engine sets itself up.
        standin("POST", "test/audio/mlx_audio", {{"status", "installing"}});
        QTRY_COMPARE_WITH_TIMEOUT(model->state().mlxAudioStatus, QStringLiteral("installing"), 30000);
        QVERIFY(!pane.repairButton()->isEnabled());
        standin("POST", "test/audio/mlx_audio", {{"status", "ready"}});
        QTRY_COMPARE_WITH_TIMEOUT(model->state().mlxAudioStatus, QStringLiteral("ready"), 30000);
        QCOMPARE(model->state().mlxAudioVoice, QStringLiteral("af_heart"));
        QCOMPARE(pane.mlxVoicePicker()->currentText(), QStringLiteral("Heart (US female)"));
        QVERIFY(shownLabelTexts(&pane).contains("On-device speech is ready."));

        ScriptedClipPlayer::clipsStarted = 0;
        QSignalSpy previewed(model, &AudioPrefsModel::previewFinished);
        model->previewMlxAudioVoice();
        QVERIFY(model->state().isPreviewing);
        QVERIFY(previewed.wait(60000));
        QVERIFY(!model->state().isPreviewing);
        QVERIFY2(!model->state().alert.shown, qPrintable(model->state().alert.text));
        QCOMPARE(ScriptedClipPlayer::clipsStarted, 1);

        QSignalSpy statuses(model, &AudioPrefsModel::mlxStatusFinished);
        pane.repairButton()->click();
        QCOMPARE(pane.repairButton()->text(), QStringLiteral("Repairing\u2026"));
        QVERIFY(statuses.wait(30000));
        QVERIFY(model->state().isRepairingMlxAudio || model->state().mlxAudioStatus == QLatin1String("installing"));
        standin("POST", "test/audio/mlx_audio", {{"status", "broken", }, {"detail", "Model files are damaged."}});
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().isRepairingMlxAudio, 30000);
        QVERIFY(shownLabelTexts(&pane).contains("Model files are damaged."));
        QVERIFY(shownLabelTexts(&pane).contains("Details: ~/.kavo/logs/mlx_audio_install.log"));
    }

    // Failures of samples and repair come up in the pane's alert.
    void sampleAndRepairFailures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("on-device 404 not JSON") << "mlx" << 404 << QByteArray("nope") << "Preview failed (HTTP 404).";
        QTest::newRow("on-device 500 error text") << "mlx" << 500 << QByteArray("{\"error\":\"  voice missing \\n\"}")
                                                  << "voice missing";
        QTest::newRow("on-device 200 not a WAV") << "mlx" << 200 << QByteArray("RIFFxxxx")
                                                 << "Preview failed: The reply is not a playable WAV clip.";
        QTest::newRow("chatterbox 503") << "chatterbox" << 503 << QByteArray("{\"error\":\"down\"}")
                                        << "Chatterbox runtime is unavailable. Install it from Software settings.";
        QTest::newRow("repair refused") << "repair" << 200 << QByteArray("{\"ok\":false}") << "Repair could not start.";
        QTest::newRow("repair refused with message") << "repair" << 200 << QByteArray("{\"ok\":false,\"message\":\"Busy.\"}")
                                                     << "Busy.";
    }
    void sampleAndRepairFailures()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request& request) {
            if (request.method == "GET" && request.target.startsWith("/preferences"))
                return ScriptedHttpServer::json(200, "{\"chatterbox_voice\":\"me\"}");
            if (request.target.contains("status"))
                return ScriptedHttpServer::json(200, "{\"status\":\"missing\"}");
            return ScriptedHttpServer::Response{status, body, {{"Content-Type", "application/json"}}, 0};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel store;
        QVERIFY(audioTestLoadStore(store, &endpoint));
        AudioPrefsModel model(&store);
        model.loadFromPreferences();
        if (operation == QLatin1String("mlx"))
            model.previewMlxAudioVoice();
        else if (operation == QLatin1String("chatterbox"))
            model.previewChatterboxVoice();
        else
            model.repairMlxAudio();
        QTRY_VERIFY_WITH_TIMEOUT(model.state().alert.shown, 30000);
        QCOMPARE(model.state().alert.text, message);
        QTRY_VERIFY(!model.state().isPreviewing);
        QVERIFY(!model.state().isRepairingMlxAudio);
    }

    // Imports: a Supertonic voice file becomes the selection once saved; Chatterbox needs its
    // runtime; a refused import says why.
    void voiceImports()
    {
        UserDefaults::standard().remove(QString::fromLatin1(AudioPrefsModel::kSupertonicVoiceDefault));
        QTemporaryDir dir;
        const QString voice = dir.filePath(QStringLiteral("Anna.json"));
        QVERIFY(!writeTestFile(voice, "{\"style\":[1,2]}").isEmpty());
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        AudioPrefsModel model(&store);
        model.loadFromPreferences();
        QSignalSpy imported(&model, &AudioPrefsModel::importFinished);
        QSignalSpy saved(&model, &AudioPrefsModel::saveFinished);
        model.importSupertonicVoice(voice);
        QVERIFY(model.state().isImportingVoice);
        QVERIFY(imported.wait(30000));
        QVERIFY(!model.state().isImportingVoice);
        QCOMPARE(model.state().supertonicVoice, QStringLiteral("custom:Anna.json"));
        QCOMPARE(model.state().supertonicVoices.last(), QStringLiteral("custom:Anna.json"));
        QVERIFY(saved.wait(30000));
        QCOMPARE(UserDefaults::standard().stringValue(QString::fromLatin1(AudioPrefsModel::kSupertonicVoiceDefault)),
                 QStringLiteral("custom:Anna.json"));

        model.importSupertonicVoice(dir.filePath(QStringLiteral("gone.json")));
        QVERIFY(imported.wait(30000));
        QVERIFY(model.state().alert.shown);
        QCOMPARE(model.state().alert.text, QStringLiteral("Choose an existing voice file (.json)."));
        model.dismissAlert();

        const QString clip = dir.filePath(QStringLiteral("me.wav"));
        QVERIFY(!writeTestFile(clip, WavAudio::encodeMono16(QVector<float>(8000 * 8, 0.1f), 8000)).isEmpty());
        model.importChatterboxVoice(clip);
        QVERIFY(imported.wait(30000));
        QCOMPARE(model.state().alert.text,
                 QStringLiteral("Chatterbox runtime is unavailable. Install it from Software settings."));
        model.dismissAlert();
        standin("POST", "software/chatterbox/install", {{"reinstall", false}});
        model.importChatterboxVoice(clip);
        QVERIFY(imported.wait(30000));
        QVERIFY2(!model.state().alert.shown, qPrintable(model.state().alert.text));
        QCOMPARE(model.state().chatterboxVoices.size(), 1);
        QCOMPARE(model.state().chatterboxVoices.first().name, QStringLiteral("me"));
        QCOMPARE(model.state().chatterboxVoice, model.state().chatterboxVoices.first().id);
        standin("POST", "software/chatterbox/remove", {{"clear_cache", false}});
    }

    // The robot: status, the one-time install with its poll, an armed conversation and its stop.
    void robotListening()
    {
        standin("POST", "preferences", {{"reachy_enabled", true}, {"reachy_listen_from_robot", true},
                                        {"route_tts_to_robot", true}, {"agent_display_name", "Kavo"}});
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        AudioPrefsPane pane(&store, PreferencesEnvironment{});
        AudioPrefsModel* model = pane.model();
        model->reachyPollDelay = std::chrono::milliseconds(200);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(model->state().reachyListenEnabled, 30000);
        QVERIFY(model->state().reachyEnabled);
        QVERIFY(!model->state().reachyListenReady);
        QVERIFY(pane.installListenButton()->isVisible());
        pane.installListenButton()->click();
        QCOMPARE(pane.installListenButton()->text(), QStringLiteral("Installing\u2026"));
        QTRY_VERIFY_WITH_TIMEOUT(model->state().reachyListenReady, 30000);
        QVERIFY(model->state().reachyMissingGates.contains("daemon_unreachable"));
        QVERIFY(shownLabelTexts(&pane).contains("Still needed: start the Reachy daemon."));
        standin("POST", "test/reachy/daemon", {{"reachable", true}});
        QTRY_VERIFY_WITH_TIMEOUT(model->state().reachyConversationArmed, 30000);
        QVERIFY(shownLabelTexts(&pane).contains(
            "Say \u201CKavo, \u2026\u201D to start. Keep talking \u2014 say the name again after a pause."));
        QVERIFY(pane.stopConversationButton()->isEnabled());
        pane.stopConversationButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->state().reachyUserStopped, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().isStoppingReachyConversation, 30000);
        QVERIFY(pane.stopConversationButton()->isVisible());
        QVERIFY(!pane.stopConversationButton()->isEnabled());
        QVERIFY(shownLabelTexts(&pane).contains(
            "Conversation stopped. Turn Talk through Reachy Mini off and on in Plugins to resume."));
        // Stopped and not armed: the poll has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().reachyListenPollScheduled, 30000);
        standin("POST", "preferences", {{"reachy_enabled", false}, {"reachy_listen_from_robot", false}});
        standin("POST", "test/reachy/daemon", {{"reachable", false}});
    }

    void systemVoicePreview()
    {
        PreferencesViewModel store;
        QVERIFY(m_standin.load(store));
        AudioPrefsPane pane(&store, PreferencesEnvironment{});
        AudioPrefsModel* model = pane.model();
        model->applePreviewLength = std::chrono::milliseconds(100);
        QSignalSpy voices(model, &AudioPrefsModel::appleVoicesLoaded);
        pane.show();
        // Gathering may already be done when show() returns.
        QVERIFY(!voices.isEmpty() || voices.wait(30000));
        QCOMPARE(pane.appleVoicePicker()->count(), 5);
        QCOMPARE(pane.appleVoicePicker()->itemText(0), QStringLiteral("Default"));
        ScriptedSystemVoice::voiceIdentifiers.clear();
        QSignalSpy saved(model, &AudioPrefsModel::saveFinished);
        emit pane.appleVoicePicker()->activated(1);
        QVERIFY(saved.wait(30000));
        QCOMPARE(model->state().ttsVoiceID, QStringLiteral("de_DE:Anna"));
        QSignalSpy previewed(model, &AudioPrefsModel::previewFinished);
        model->previewAppleVoice();
        QVERIFY(model->state().isPreviewing);
        QVERIFY(previewed.wait(30000));
        QVERIFY(!model->state().isPreviewing);
        QCOMPARE(ScriptedSystemVoice::voiceIdentifiers, (QStringList{"de_DE:Anna"}));
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        for (const char* engine : {"supertonic", "mlx_audio"}) {
            ScriptedHttpServer server([engine](const ScriptedHttpServer::Request& request) {
                if (request.target.contains("mlx_audio/status"))
                    return ScriptedHttpServer::json(200, "{\"status\":\"ready\",\"voices\":[\"af_heart\",\"bm_george\"]}");
                if (request.target.contains("reachy/status"))
                    return ScriptedHttpServer::json(200, "{\"enabled\":true,\"route_tts_to_robot\":true}");
                if (request.target.contains("listen/status"))
                    return ScriptedHttpServer::json(200, "{\"listen_from_robot\":true,\"plugin_enabled\":true,\"ready\":true,"
                                                         "\"loop_state\":\"waiting\",\"conversation_armed\":true,"
                                                         "\"agent_display_name\":\"Kavo\",\"last_transcript\":\"hello\"}");
                const QByteArray prefs = QByteArray("{\"tts_engine\":\"") + engine
                                         + "\",\"supertonic_available\":true,\"chatterbox_installed\":true,"
                                           "\"supertonic_voices\":[\"M1\",\"F1\",\"custom:anna.json\"],"
                                           "\"voice_duplex_barge_in_enabled\":true}";
                return ScriptedHttpServer::json(200, prefs);
            });
            StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
            endpoint.setState(BackendState::ready());
            PreferencesViewModel store;
            QVERIFY(audioTestLoadStore(store, &endpoint));
            AudioPrefsPane pane(&store, PreferencesEnvironment{});
            QSignalSpy robot(pane.model(), &AudioPrefsModel::reachyRefreshFinished);
            pane.resize(640, 1500);
            pane.show();
            QVERIFY(robot.wait(30000));
            if (QByteArray(engine) == "mlx_audio")
                QTRY_COMPARE_WITH_TIMEOUT(pane.model()->state().mlxAudioStatus, QStringLiteral("ready"), 30000);
            QTest::qWait(50);
            QVERIFY(pane.grab().save(shotPath(QStringLiteral("audio-prefs-%1-%2").arg(engine, appearance.suffix()))));
        }
    }
};

KAVO_TEST(TestAudioPrefsPane)
#include "TestAudioPrefsPane.moc"
