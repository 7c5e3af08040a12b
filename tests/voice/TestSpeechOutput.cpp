#include "VoiceTestSupport.h"

#include "app/BackendEndpointRef.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AudioClipPlayer.h"
#include "platform/SystemVoice.h"
#include "platform/WavAudio.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "voice/TTSManager.h"

#include <QSignalSpy>
#include <QTest>

// Speech output against the stand-in: read-aloud, chunks, fallbacks, the robot, stops and time-outs.
class TestSpeechOutput : public QObject
{
    Q_OBJECT

private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QStringList m_events;

    void setPrefs(const QJsonObject& prefs)
    {
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", "preferences", prefs).first, 200);
    }

    void setEngineUnavailable(const QString& engine, bool unavailable)
    {
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", "test/tts/unavailable",
                                  QJsonObject{{"engine", engine}, {"unavailable", unavailable}})
                     .first,
                 200);
    }

    void watch(TTSManager& manager)
    {
        connect(&manager, &TTSManager::playbackStateChanged, this, [this](bool active, const QString& source, quint64) {
            m_events << QStringLiteral("%1:%2").arg(active ? "on" : "off", source);
        });
    }

    // Runs one speak request to its end; its result.
    bool speak(TTSManager& manager, const QString& text, TTSManager::SpeakOptions options)
    {
        bool done = false;
        bool result = false;
        OwnedTask task;
        BackendEndpointRef backend(m_endpoint.get());
        task.start([&](CancelToken token) -> QCoro::Task<> {
            result = co_await token.task(manager.speak(token, text, backend, options));
            done = true;
        });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 90000); }();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        AudioClipPlayer::setFactory([] { return std::make_unique<ScriptedClipPlayer>(); });
        SystemVoice::setFactory([] { return std::make_unique<ScriptedSystemVoice>(); });
    }

    void init()
    {
        m_events.clear();
        ScriptedClipPlayer::behaviour = ScriptedClipPlayer::Behaviour::plays;
        ScriptedClipPlayer::clipsStarted = 0;
        ScriptedClipPlayer::clipsFinished = 0;
        ScriptedSystemVoice::startsSpeaking = true;
        ScriptedSystemVoice::spokenTexts.clear();
        ScriptedSystemVoice::voiceIdentifiers.clear();
        setPrefs(QJsonObject{{"speak_agent_replies", true}, {"tts_engine", "supertonic"}, {"route_tts_to_robot", false},
                             {"tts_voice_identifier", "voice-1"}});
        setEngineUnavailable("mlx_audio", false);
    }

    void readAloudNeedsThePreference()
    {
        setPrefs(QJsonObject{{"speak_agent_replies", false}});
        TTSManager manager;
        QVERIFY(!speak(manager, QStringLiteral("Hello there. Bye."), {}));
        QCOMPARE(ScriptedClipPlayer::clipsStarted, 0);
        QVERIFY(!speak(manager, QStringLiteral("  \n "), {}));
    }

    void chunksPlayInOrderAndAnnounceOnce()
    {
        TTSManager manager;
        watch(manager);
        QVERIFY(speak(manager, QStringLiteral("Hello there. Good bye now."), {}));
        QCOMPARE(ScriptedClipPlayer::clipsStarted, 2);
        QCOMPARE(ScriptedClipPlayer::clipsFinished, 2);
        QCOMPARE(m_events, (QStringList{"on:wav_play_started", "off:wav_finished"}));
        QCOMPARE(manager.lastVoiceTTSEngine, QStringLiteral("supertonic"));
        QVERIFY(manager.lastVoiceSpeakCompletedFully);
        QVERIFY(!manager.chunkedSpeakActive());
        QVERIFY(!manager.suppressPlaybackInactiveNotify());
    }

    void fallbacks_data()
    {
        QTest::addColumn<bool>("readAloud");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("robot");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("lastEngine");
        QTest::addColumn<int>("systemVoiceTexts");
        QTest::addColumn<int>("clips");
        QTest::newRow("read-aloud mlx 503: system voice") << true << "mlx_audio" << false << true << "apple" << 1 << 0;
        QTest::newRow("voice mode mlx 503: system voice") << false << "mlx_audio" << false << true << "apple" << 1 << 0;
        QTest::newRow("robot: mlx 503 retried as supertonic") << true << "mlx_audio" << true << true << "supertonic" << 0 << 0;
        QTest::newRow("robot with apple engine speaks mlx") << true << "apple" << true << true << "supertonic" << 0 << 0;
        QTest::newRow("read-aloud chatterbox unset") << true << "chatterbox" << false << false << "none" << 0 << 0;
        QTest::newRow("voice chatterbox unset") << false << "chatterbox" << false << true << "apple" << 1 << 0;
        QTest::newRow("apple engine") << true << "apple" << false << true << "apple" << 1 << 0;
    }

    void fallbacks()
    {
        QFETCH(bool, readAloud);
        QFETCH(QString, engine);
        QFETCH(bool, robot);
        QFETCH(bool, expected);
        QFETCH(QString, lastEngine);
        QFETCH(int, systemVoiceTexts);
        QFETCH(int, clips);
        setPrefs(QJsonObject{{"speak_agent_replies", true}, {"tts_engine", engine}, {"route_tts_to_robot", robot}});
        setEngineUnavailable("mlx_audio", true);
        TTSManager manager;
        manager.robotMaxPlaySeconds = 0.3;
        watch(manager);
        TTSManager::SpeakOptions options;
        options.readAloud = readAloud;
        QCOMPARE(speak(manager, QStringLiteral("First part. Second part."), options), expected);
        QCOMPARE(manager.lastVoiceTTSEngine, lastEngine);
        QCOMPARE(ScriptedSystemVoice::spokenTexts.size(), systemVoiceTexts);
        if (systemVoiceTexts > 0 && engine != QLatin1String("apple"))
            QCOMPARE(ScriptedSystemVoice::spokenTexts.first(), QStringLiteral("First part. Second part."));
        QCOMPARE(ScriptedClipPlayer::clipsStarted, clips);
        if (robot) {
            QVERIFY(m_events.contains("on:reachy_play_started"));
            QCOMPARE(m_events.last(), QStringLiteral("off:reachy_play_finished"));
            QVERIFY(manager.robotStopURL().has_value());
        }
    }

    void stopDuringPlaybackEndsQuietly()
    {
        ScriptedClipPlayer::behaviour = ScriptedClipPlayer::Behaviour::neverEnds;
        TTSManager manager;
        watch(manager);
        bool done = false;
        bool result = true;
        OwnedTask task;
        BackendEndpointRef backend(m_endpoint.get());
        task.start([&](CancelToken token) -> QCoro::Task<> {
            result = co_await token.task(manager.speak(token, QStringLiteral("One sentence only."), backend, {}));
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ScriptedClipPlayer::clipsStarted == 1, 60000);
        QVERIFY(manager.isSpeaking());
        manager.stopSpeaking(true);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(!result);
        QCOMPARE(m_events, (QStringList{"on:wav_play_started", "off:manual_stop"}));
        QVERIFY(!manager.isSpeaking());
    }

    void playbackDeadline()
    {
        ScriptedClipPlayer::behaviour = ScriptedClipPlayer::Behaviour::neverEnds;
        TTSManager manager;
        watch(manager);
        const QByteArray clip = WavAudio::encodeMono16(QVector<float>(1600, 0.1f), 16000);
        bool done = false;
        bool result = true;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            result = co_await token.task(manager.playWAVAwaitingFinish(token, clip, manager.playbackGeneration(), true, true));
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(!result);
        QCOMPARE(m_events, (QStringList{"on:wav_play_started", "off:wav_play_timeout"}));
    }

    void clipsThatAreNoWAV()
    {
        TTSManager manager;
        watch(manager);
        bool done = false;
        bool result = true;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            result = co_await token.task(manager.playWAVAwaitingFinish(token, QByteArray("not audio"), 0, true, true));
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(!result);
        QCOMPARE(m_events, QStringList{"off:wav_play_failed"});
        QCOMPARE(ScriptedClipPlayer::clipsStarted, 0);
    }

    void systemVoiceThatNeverStarts()
    {
        ScriptedSystemVoice::startsSpeaking = false;
        TTSManager manager;
        watch(manager);
        bool done = false;
        bool result = true;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            result = co_await token.task(manager.speakWithAppleTTS(token, QStringLiteral("Hi."), QString(), true));
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(!result);
        QCOMPARE(m_events, (QStringList{"on:apple_speak_requested", "off:apple_speak_failed_to_start"}));
    }

    void secondUtteranceEndsTheFirst()
    {
        ScriptedSystemVoice::speakingMilliseconds = 5000;
        TTSManager manager;
        bool firstDone = false, firstResult = true;
        OwnedTask first;
        first.start([&](CancelToken token) -> QCoro::Task<> {
            firstResult = co_await token.task(manager.speakWithAppleTTS(token, QStringLiteral("One."), QString(), true));
            firstDone = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ScriptedSystemVoice::spokenTexts.size() == 1 && manager.isSpeaking(), 30000);
        OwnedTask second;
        second.start([&](CancelToken token) -> QCoro::Task<> {
            co_await token.task(manager.speakWithAppleTTS(token, QStringLiteral("Two."), QString(), false));
        });
        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 30000);
        QVERIFY(!firstResult);
        manager.stopSpeaking(false);
        ScriptedSystemVoice::speakingMilliseconds = 40;
    }

    void robotCommandsRise()
    {
        TTSManager manager;
        const quint64 first = manager.nextRobotCommand();
        const quint64 second = manager.nextRobotCommand();
        QCOMPARE(second, first + 1);
        QVERIFY(first >= quint64(QDateTime::currentMSecsSinceEpoch()) - 1000);
    }
};

KAVO_TEST(TestSpeechOutput)
#include "TestSpeechOutput.moc"
