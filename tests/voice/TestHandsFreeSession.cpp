#include "VoiceTestSupport.h"

#include "app/StaticBackendEndpoint.h"
#include "platform/AudioCapture.h"
#include "platform/AudioClipPlayer.h"
#include "platform/SystemVoice.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "voice/ChatDuplexSession.h"
#include "voice/DuplexSTTClient.h"
#include "voice/TTSManager.h"

#include <QPointer>
#include <QTest>

#include <memory>

// A whole hands-free session against the stand-in: the microphone is a WAV file, recognition is
// scripted (or real PocketSphinx on the spoken fixture), speech plays on a device-free player.
class TestHandsFreeSession : public QObject
{
    Q_OBJECT

private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    QPointer<ScriptedSpeechRecognizer> m_scripted;

    void setPrefs(const QJsonObject& prefs)
    {
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", "preferences", prefs).first, 200);
    }

    QJsonObject backendSession(const QString& sessionID)
    {
        const auto [status, body] =
            voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "GET", "voice_session/sessions/" + sessionID);
        return status == 200 ? QJsonDocument::fromJson(body).object() : QJsonObject();
    }

    void post(const QString& path, const QJsonObject& body)
    {
        QCOMPARE(voiceTestRequest(m_backend.baseUrl(), m_backend.token(), "POST", path, body).first, 200);
    }

    // A session that has reached "Listening" with its stream attached and the microphone open.
    std::unique_ptr<ChatDuplexSession> startedSession(const QString& threadID, bool external = false)
    {
        auto session = std::make_unique<ChatDuplexSession>();
        session->start(m_endpoint.get(), threadID, external);
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(session->transitionReasons().contains(QStringLiteral("started")), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(session->isCaptureRunning(), 10000);
        }();
        return session;
    }

    // Says one finished utterance through the scripted recogniser.
    void say(const QString& text)
    {
        QVERIFY(m_scripted);
        m_scripted->say(text, true);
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
        AudioCapture::setFactory(
            [] { return std::make_unique<WavFileAudioCapture>(voiceFixturePath("hello_world.wav"), 1.0); });
        SpeechRecognizer::setFactory([this] {
            auto recognizer = std::make_unique<ScriptedSpeechRecognizer>();
            m_scripted = recognizer.get();
            return recognizer;
        });
        ScriptedClipPlayer::behaviour = ScriptedClipPlayer::Behaviour::plays;
        ScriptedClipPlayer::timeScale = 0.05;
        ScriptedClipPlayer::clipsStarted = 0;
        ScriptedClipPlayer::clipsFinished = 0;
        ScriptedSystemVoice::startsSpeaking = true;
        ScriptedSystemVoice::speakingMilliseconds = 40;
        ScriptedSystemVoice::spokenTexts.clear();
        setPrefs(QJsonObject{{"tts_engine", "supertonic"}, {"voice_duplex_barge_in_enabled", false},
                             {"speak_agent_replies", false}, {"voice_duplex_forced_finalize_ms", 300}});
    }

    void cleanup()
    {
        SpeechRecognizer::setFactory({});
        AudioCapture::setFactory({});
    }

    void aWholeTurnIsSpokenSentenceBySentenceThenListensAgain()
    {
        auto session = startedSession(QStringLiteral("voice-turn"));
        QCOMPARE(session->sessionState(), VoiceSessionState::listening);
        QCOMPARE(session->statusDetail(), QStringLiteral("Listening"));
        QCOMPARE(session->forcedFinalizeDelayMs(), qint64(300));
        QCOMPARE(session->preferredTTSEngine(), QStringLiteral("supertonic"));
        QVERIFY(TTSManager::shared().chatDuplexSessionOwners.size() == 1);

        m_scripted->say(QStringLiteral("what is"), false);
        QTRY_COMPARE_WITH_TIMEOUT(session->partialTranscript(), QStringLiteral("what is"), 10000);
        say(QStringLiteral("what is the weather"));
        QTRY_COMPARE_WITH_TIMEOUT(session->finalTranscript(), QStringLiteral("what is the weather"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(session->transitionReasons().contains(QStringLiteral("final_transcript")), 10000);
        // The early sentence, then the rest, then listening again.
        QTRY_VERIFY_WITH_TIMEOUT(!session->lastSpokenAssistantText().isEmpty(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::listening, 30000);
        const QStringList reasons = session->transitionReasons();
        QVERIFY2(reasons.contains(QStringLiteral("speaking_tts")), qPrintable(reasons.join(',')));
        QVERIFY2(reasons.contains(QStringLiteral("voice_remainder")), qPrintable(reasons.join(',')));
        QVERIFY(reasons.last() == QLatin1String("speak_task_complete") || reasons.last() == QLatin1String("listening_tts_end"));
        QVERIFY(session->lastSpokenAssistantText().startsWith(QStringLiteral("No language model is configured")));
        QVERIFY(ScriptedClipPlayer::clipsStarted >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(session->isCaptureRunning(), 10000);
        const QString diagnostics = session->diagnosticsText();
        QVERIFY2(diagnostics.contains(QStringLiteral("latency_stages_ms=forced_finalize=0,first_chunk=")), qPrintable(diagnostics));
        QVERIFY(diagnostics.contains(QStringLiteral("early_sentence=")));
        QVERIFY(diagnostics.contains(QStringLiteral("engine=supertonic")));
        QCOMPARE(backendSession(session->sessionID()).value("utterances").toInt(), 1);

        session->stop();
        QVERIFY(TTSManager::shared().chatDuplexSessionOwners.isEmpty());
    }

    void resultsWhileTheAgentHasTheTurnAreNotSent()
    {
        auto session = startedSession(QStringLiteral("voice-suppressed"));
        say(QStringLiteral("tell me something"));
        QTRY_VERIFY_WITH_TIMEOUT(session->recognitionSuspended(), 15000);
        const qint64 sent = session->sttClient()->seq();
        m_scripted->say(QStringLiteral("ignored words"), false);
        QTRY_COMPARE_WITH_TIMEOUT(session->suppressedSpeakingChunkCount(), 1, 5000);
        QCOMPARE(session->sttClient()->seq(), sent);
    }

    void mutedRepliesAreAnsweredWithoutSpeech()
    {
        auto session = startedSession(QStringLiteral("voice-muted"));
        session->setMuted(true);
        QCOMPARE(session->statusDetail(), QStringLiteral("Muted"));
        say(QStringLiteral("are you there"));
        QTRY_COMPARE_WITH_TIMEOUT(session->statusDetail(), QStringLiteral("Answered (muted)"), 30000);
        QCOMPARE(ScriptedClipPlayer::clipsStarted, 0);
        QVERIFY(session->diagnosticsText().contains(QStringLiteral("muted=true")));
    }

    void interruptCancelsAndListensAgain()
    {
        auto session = startedSession(QStringLiteral("voice-interrupt"));
        session->interrupt();
        QCOMPARE(session->sessionState(), VoiceSessionState::listening);
        QCOMPARE(session->transitionReasons().last(), QStringLiteral("interrupted"));
        QVERIFY(session->isCaptureRunning());
        QVERIFY(session->isRunning());
    }

    void panicStopEndsTheBackendSessionAndNeverReopensTheMicrophone()
    {
        auto session = startedSession(QStringLiteral("voice-panic"));
        const QString sessionID = session->sessionID();
        QVERIFY(!sessionID.isEmpty());
        session->panicStop();
        QCOMPARE(session->sessionState(), VoiceSessionState::idle);
        QCOMPARE(session->statusDetail(), QStringLiteral("Panic stop activated. Session halted."));
        const QStringList reasons = session->transitionReasons();
        QCOMPARE(reasons.mid(reasons.size() - 3),
                 (QStringList{QStringLiteral("interrupted"), QStringLiteral("stopped_local"), QStringLiteral("panic_stop")}));
        QVERIFY(!session->isCaptureRunning());
        QVERIFY(!session->sttClient()->isConnected());
        QTRY_COMPARE_WITH_TIMEOUT(backendSession(sessionID).value("state").toString(), QStringLiteral("ended"), 10000);
        // Late recognition results of the stopped session change nothing.
        m_scripted->say(QStringLiteral("late"), true);
        QTest::qWait(50);
        QVERIFY(!session->isCaptureRunning());
        QCOMPARE(session->partialTranscript(), QString());
    }

    void aDroppedVoiceStreamDegradesTheSession()
    {
        auto session = startedSession(QStringLiteral("voice-drop"));
        post(QStringLiteral("test/voice_session/drop"), QJsonObject{{"session_id", session->sessionID()}});
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::degraded, 10000);
        QCOMPARE(session->statusDetail(),
                 QStringLiteral("Voice stream disconnected (close_code_1011). Restart hands-free voice."));
        QCOMPARE(session->transitionReasons().last(), QStringLiteral("stream_disconnected"));
        QVERIFY(!session->isSessionActive());
        QVERIFY(!session->isCaptureRunning());
    }

    void anExpiredSessionEndsInError()
    {
        auto session = startedSession(QStringLiteral("voice-expired"));
        post(QStringLiteral("test/voice_session/expire"), QJsonObject{{"session_id", session->sessionID()}});
        m_scripted->say(QStringLiteral("anyone"), false);
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::error, 10000);
        QCOMPARE(session->statusDetail(), QStringLiteral("The voice session has ended. Start hands-free voice again."));
        const QStringList reasons = session->transitionReasons();
        QCOMPARE(reasons.mid(reasons.size() - 2),
                 (QStringList{QStringLiteral("error_session_expired"), QStringLiteral("stopped_local")}));
        QVERIFY(!session->isRunning());
    }

    void setupFailures()
    {
        ChatDuplexSession session;
        StaticBackendEndpoint notReady;
        session.start(&notReady, QStringLiteral("t1"));
        QCOMPARE(session.sessionState(), VoiceSessionState::error);
        QCOMPARE(session.statusDetail(), QStringLiteral("Backend is not ready."));
        QVERIFY(session.recentStateTransitions().isEmpty());

        session.start(m_endpoint.get(), QStringLiteral(" \n "));
        QCOMPARE(session.statusDetail(), QStringLiteral("No conversation selected for hands-free voice."));
        QCOMPARE(session.transitionReasons().last(), QStringLiteral("thread_missing"));
        QVERIFY(!session.isSessionActive());

        m_scripted->available = false;
        session.start(m_endpoint.get(), QStringLiteral("t1"));
        QCOMPARE(session.sessionState(), VoiceSessionState::error);
        QCOMPARE(session.blockingSetupAlert(), std::optional<QString>(ChatDuplexSession::dictationSetupText()));
        QCOMPARE(session.transitionReasons().last(), QStringLiteral("speech_dictation_disabled"));
        session.dismissBlockingSetupAlert();
        QVERIFY(!session.blockingSetupAlert());
    }

    void bootstrapFailuresDegrade_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<bool>("goodToken");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("404") << "/elsewhere" << true << "Voice backend bootstrap failed (HTTP 404)." << "bootstrap_http_404";
        QTest::newRow("wrong token") << "" << false << "Voice backend bootstrap failed (HTTP 403)." << "bootstrap_http_403";
    }

    void bootstrapFailuresDegrade()
    {
        QFETCH(QString, basePath);
        QFETCH(bool, goodToken);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        QUrl base = m_backend.baseUrl();
        base.setPath(basePath);
        StaticBackendEndpoint endpoint(base, goodToken ? m_backend.token() : QStringLiteral("wrong"));
        ChatDuplexSession session;
        session.start(&endpoint, QStringLiteral("voice-bootstrap"));
        QVERIFY(session.isSessionActive());
        QCOMPARE(session.statusDetail(), QStringLiteral("Preparing speech engine\u2026"));
        QTRY_COMPARE_WITH_TIMEOUT(session.sessionState(), VoiceSessionState::degraded, 15000);
        QCOMPARE(session.statusDetail(), status);
        QCOMPARE(session.transitionReasons().last(), reason);
        QVERIFY(!session.isSessionActive());
        QVERIFY(TTSManager::shared().chatDuplexSessionOwners.isEmpty());
    }

    void stopDuringBootstrapEndsTheOrphanedBackendSession()
    {
        ChatDuplexSession session;
        session.start(m_endpoint.get(), QStringLiteral("voice-stale"));
        session.stop();
        // The reply arrives after the stop: only the clean-up runs, nothing connects.
        QTest::qWait(300);
        QCOMPARE(session.sessionState(), VoiceSessionState::idle);
        QVERIFY(!session.sttClient()->isConnected());
        QVERIFY(session.sessionID().isEmpty());
    }

    void recognitionErrorsKeepTheSessionListening()
    {
        auto session = startedSession(QStringLiteral("voice-recognition-error"));
        const int utterances = m_scripted->utterances;
        m_scripted->fail(QStringLiteral("PocketSphinx"), 5, QStringLiteral("decoder failed"));
        QTRY_COMPARE_WITH_TIMEOUT(session->statusDetail(), QStringLiteral("Speech recognition degraded: decoder failed"), 5000);
        QCOMPARE(session->sessionState(), VoiceSessionState::listening);
        // The failed recognition was replaced at once: "listening" hears.
        QVERIFY(m_scripted->utterances > utterances);
        QVERIFY(session->hasRecognitionTask());
        QVERIFY(session->isCaptureRunning());

        m_scripted->fail(QStringLiteral("NSURLErrorDomain"), -999, QStringLiteral("cancelled"));
        QTest::qWait(50);
        QCOMPARE(session->statusDetail(), QStringLiteral("Speech recognition degraded: decoder failed"));

        m_scripted->fail(QStringLiteral("kLSRErrorDomain"), 201, QStringLiteral("off"));
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::error, 5000);
        QCOMPARE(session->blockingSetupAlert(), std::optional<QString>(ChatDuplexSession::dictationSetupText()));
        QVERIFY(!session->isRunning());
    }

    void theSystemVoiceSpeaksHalfDuplex()
    {
        setPrefs(QJsonObject{{"tts_engine", "apple"}, {"voice_duplex_barge_in_enabled", true}});
        ScriptedSystemVoice::speakingMilliseconds = 1500;
        auto session = startedSession(QStringLiteral("voice-apple"));
        say(QStringLiteral("say something"));
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::speaking, 30000);
        QCOMPARE(session->statusDetail(), QStringLiteral("Agent speaking\u2026"));
        QVERIFY(!session->isCaptureRunning());
        QVERIFY(!session->bargeInWatchActive());
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::listening, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(session->isCaptureRunning(), 5000);
    }

    void talkingOverAWavReplyInterruptsIt()
    {
        setPrefs(QJsonObject{{"tts_engine", "supertonic"}, {"voice_duplex_barge_in_enabled", true}});
        ScriptedClipPlayer::timeScale = 1.0;
        auto session = startedSession(QStringLiteral("voice-barge"));
        say(QStringLiteral("read me a long story"));
        QTRY_COMPARE_WITH_TIMEOUT(session->statusDetail(), QStringLiteral("Agent speaking\u2026 (say something to interrupt)"), 30000);
        QCOMPARE(session->sessionState(), VoiceSessionState::speaking);
        QVERIFY(session->bargeInWatchActive());
        QVERIFY(session->isCaptureRunning());
        QVERIFY(!session->hasRecognitionTask());
        session->triggerBargeIn();
        QCOMPARE(session->sessionState(), VoiceSessionState::listening);
        const QStringList reasons = session->transitionReasons();
        QCOMPARE(reasons.mid(reasons.size() - 2), (QStringList{QStringLiteral("barge_in_aec"), QStringLiteral("interrupted")}));
        QVERIFY(!session->bargeInWatchActive());
        QVERIFY(session->hasRecognitionTask());
        QTRY_VERIFY_WITH_TIMEOUT(!TTSManager::shared().isSpeaking(), 5000);
    }

    void forwardedEventsSpeakTheEarlySentenceThenThePrefetchedRest()
    {
        auto session = startedSession(QStringLiteral("voice-forwarded"), true);
        ScriptedClipPlayer::timeScale = 0.5;
        const QString first = QStringLiteral("This is the first sentence of the reply.");
        const QString rest = QStringLiteral("And here is what follows it, in one more sentence.");
        session->handleForwardedChatEvent(QVariantMap{{"type", "chunk"}, {"text", first + QLatin1Char(' ')}});
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::speaking, 30000);
        session->handleForwardedChatEvent(QVariantMap{{"type", "message_update"}, {"text", first + QLatin1Char(' ') + rest}});
        QCOMPARE(session->pendingVoiceRemainder(), rest);
        QTRY_COMPARE_WITH_TIMEOUT(session->lastSpokenAssistantText(), first + QLatin1Char(' ') + rest, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::listening, 30000);
        QVERIFY(session->transitionReasons().contains(QStringLiteral("voice_remainder")));
        // The same full reply again is not spoken twice.
        const int clips = ScriptedClipPlayer::clipsStarted;
        session->handleForwardedChatEvent(QVariantMap{{"type", "message_update"}, {"text", first + QLatin1Char(' ') + rest}});
        QTest::qWait(100);
        QCOMPARE(ScriptedClipPlayer::clipsStarted, clips);
        // An agent error returns to listening with its text.
        session->handleForwardedChatEvent(QVariantMap{{"type", "message_add"}, {"bubble_type", "error"}, {"text", " Boom "}});
        QCOMPARE(session->statusDetail(), QStringLiteral("Boom"));
        QCOMPARE(session->transitionReasons().last(), QStringLiteral("voice_agent_error"));
    }

    void realRecognitionSendsTheSpokenFixture()
    {
        SpeechRecognizer::setFactory({});
        // The fixture reaches the decoder much faster than it was spoken, so under load the decoder
        // can lag the partial results by more than a short quiet time, which would end the
        // utterance at its first word; a quiet time of seconds leaves the pause in the audio to
        // end it, as a live microphone would.
        setPrefs(QJsonObject{{"tts_engine", "supertonic"}, {"voice_duplex_barge_in_enabled", false},
                             {"speak_agent_replies", false}, {"voice_duplex_forced_finalize_ms", 3000}});
        auto session = startedSession(QStringLiteral("voice-pocketsphinx"));
        QTRY_VERIFY_WITH_TIMEOUT(!session->finalTranscript().isEmpty(), 60000);
        QVERIFY2(session->finalTranscript().contains(QStringLiteral("hello"), Qt::CaseInsensitive),
                 qPrintable(session->finalTranscript()));
    }
};

KAVO_TEST(TestHandsFreeSession)
#include "TestHandsFreeSession.moc"
