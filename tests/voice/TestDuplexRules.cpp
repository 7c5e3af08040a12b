#include "support/TestRegistry.h"
#include "voice/ChatDuplexSession.h"
#include "voice/DuplexSTTClient.h"

#include <QDateTime>
#include <QJsonValue>
#include <QTest>

// The hands-free session's pure rules: merging recognition segments, error and message
// classification, the quiet-time clamp, the early sentence, the stream's messages and reasons.
class TestDuplexRules : public QObject
{
    Q_OBJECT
private slots:
    void mergeTranscriptSegments_data()
    {
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("merged");
        QTest::newRow("prefix") << "turn on the" << "turn on the lights" << "turn on the lights";
        QTest::newRow("committed longer prefix") << "turn on the lights" << "turn on" << "turn on the lights";
        QTest::newRow("two-word overlap") << "please open my" << "open my calendar" << "please open my calendar";
        QTest::newRow("restart, segment longer") << "hello there" << "Hello there, friend" << "Hello there, friend";
        QTest::newRow("restart, committed longer") << "open the big door now" << "Open the door" << "open the big door now";
        QTest::newRow("no overlap") << "good" << "morning" << "good morning";
        QTest::newRow("apostrophes ignored") << "I think it's" << "its fine" << "I think it's fine";
        QTest::newRow("empty committed") << "  " << " hi " << "hi";
        QTest::newRow("empty segment") << "hi" << "\n" << "hi";
    }

    void mergeTranscriptSegments()
    {
        QFETCH(QString, committed);
        QFETCH(QString, segment);
        QFETCH(QString, merged);
        QCOMPARE(ChatDuplexSession::mergeTranscriptSegments(committed, segment), merged);
    }

    void dictationDisabledMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("siri and dictation") << "Siri and Dictation are disabled" << true;
        QTest::newRow("turned off") << "Dictation is turned off" << true;
        QTest::newRow("siri only") << "Siri is disabled" << false;
        QTest::newRow("other failure") << "Speech recognition failed" << false;
        QTest::newRow("this system's own text") << ChatDuplexSession::dictationSetupText() << true;
    }

    void dictationDisabledMessage()
    {
        QFETCH(QString, text);
        QFETCH(bool, disabled);
        QCOMPARE(ChatDuplexSession::isDictationDisabledMessage(text), disabled);
        QCOMPARE(ChatDuplexSession::isDictationDisabledError(QStringLiteral("other"), 3, text), disabled);
    }

    void recognitionErrorClassification()
    {
        QVERIFY(ChatDuplexSession::isDictationDisabledError(QStringLiteral("kLSRErrorDomain"), 201, QString()));
        QVERIFY(!ChatDuplexSession::isDictationDisabledError(QStringLiteral("kLSRErrorDomain"), 200, QString()));
        QVERIFY(ChatDuplexSession::isBenignRecognitionError(QStringLiteral("NSURLErrorDomain"), -999));
        QVERIFY(ChatDuplexSession::isBenignRecognitionError(QStringLiteral("kAFAssistantErrorDomain"), 1));
        QVERIFY(ChatDuplexSession::isBenignRecognitionError(QStringLiteral("PocketSphinxSpeech"), 1));
        QVERIFY(!ChatDuplexSession::isBenignRecognitionError(QStringLiteral("PocketSphinxSpeech"), 2));
        QVERIFY(!ChatDuplexSession::isBenignRecognitionError(QStringLiteral("NSURLErrorDomain"), 1));
    }

    void fatalErrorCodes()
    {
        for (const char* code : {"session_expired", "max_session_exceeded", "voice_mode_disabled", "voice_dispatch_failed",
                                 "policy_violation", "thread_mismatch", "run_mismatch"})
            QVERIFY2(ChatDuplexSession::isFatalDuplexErrorCode(QLatin1String(code)), code);
        QVERIFY(!ChatDuplexSession::isFatalDuplexErrorCode(QStringLiteral("stt_timeout")));
        QVERIFY(!ChatDuplexSession::isFatalDuplexErrorCode(QStringLiteral("Session_Expired")));
    }

    void forcedFinalizeClamp_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("100") << QJsonValue(100) << qint64(300);
        QTest::newRow("301") << QJsonValue(301) << qint64(301);
        QTest::newRow("4999") << QJsonValue(4999) << qint64(4999);
        QTest::newRow("5000") << QJsonValue(5000) << qint64(5000);
        QTest::newRow("9000") << QJsonValue(9000) << qint64(5000);
        QTest::newRow("string") << QJsonValue(QStringLiteral("800")) << qint64(500);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(500);
        QTest::newRow("boolean") << QJsonValue(true) << qint64(300);
    }

    void forcedFinalizeClamp()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, ms);
        QCOMPARE(ChatDuplexSession::forcedFinalizeMsFromValue(value), ms);
    }

    void firstSpeakableSentence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("too short") << "Hi there." << "";
        QTest::newRow("short first joins the second") << "Sure. I can open that file now. More"
                                                      << "Sure. I can open that file now.";
        QTest::newRow("long first alone") << "This first sentence is long enough. And more follows"
                                          << "This first sentence is long enough.";
        QTest::newRow("title inside") << "Ask Dr. Smith about the results today. Then" << "Ask Dr. Smith about the results today.";
        QTest::newRow("decimal is no end") << "The value is 3.5 units for the whole run" << "";
        QTest::newRow("end of text") << "A question that is long enough?" << "A question that is long enough?";
    }

    void firstSpeakableSentence()
    {
        QFETCH(QString, text);
        QFETCH(QString, sentence);
        QCOMPARE(ChatDuplexSession::firstSpeakableSentence(text, 22).value_or(QString()), sentence);
    }

    void parseEvent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("state") << "{\"type\":\"session_state\",\"state\":\"started\",\"session_id\":\"vs_1\"}" << true
                               << int(DuplexSTTEvent::Kind::sessionState) << "started" << "";
        QTest::newRow("vad") << "{\"type\":\"vad_state\",\"state\":\"speech_start\"}" << true
                             << int(DuplexSTTEvent::Kind::vadState) << "speech_start" << "";
        QTest::newRow("partial without text") << "{\"type\":\"stt_partial\"}" << true << int(DuplexSTTEvent::Kind::partial)
                                              << "" << "";
        QTest::newRow("final") << "{\"type\":\"stt_final\",\"text\":\"hello\"}" << true << int(DuplexSTTEvent::Kind::final)
                               << "hello" << "";
        QTest::newRow("bare error") << "{\"type\":\"error\"}" << true << int(DuplexSTTEvent::Kind::error) << "unknown"
                                    << "unknown error";
        QTest::newRow("error") << "{\"type\":\"error\",\"code\":\"session_expired\",\"message\":\"gone\"}" << true
                               << int(DuplexSTTEvent::Kind::error) << "session_expired" << "gone";
        QTest::newRow("other type") << "{\"type\":\"pong\"}" << false << 0 << "" << "";
        QTest::newRow("no type") << "{\"state\":\"started\"}" << false << 0 << "" << "";
        QTest::newRow("type not text") << "{\"type\":3}" << false << 0 << "" << "";
        QTest::newRow("array") << "[1]" << false << 0 << "" << "";
        QTest::newRow("not json") << "hello" << false << 0 << "" << "";
    }

    void parseEvent()
    {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const std::optional<DuplexSTTEvent> event = DuplexSTTClient::parseEvent(text);
        QCOMPARE(event.has_value(), parsed);
        if (!event)
            return;
        QCOMPARE(int(event->kind), kind);
        QCOMPARE(event->text, value);
        QCOMPARE(event->message, message);
    }

    void parseEventReadsSessionAndAcknowledgement()
    {
        const auto event = DuplexSTTClient::parseEvent(QStringLiteral("{\"type\":\"stt_final\",\"session_id\":\"vs_9\",\"seq_ack\":4}"));
        QVERIFY(event);
        QCOMPARE(event->sessionID, std::optional<QString>(QStringLiteral("vs_9")));
        QCOMPARE(event->seqAck, std::optional<qint64>(4));
        const auto fractional = DuplexSTTClient::parseEvent(QStringLiteral("{\"type\":\"stt_final\",\"seq_ack\":4.5}"));
        QVERIFY(fractional && !fractional->seqAck);
    }

    void disconnectReasons()
    {
        QCOMPARE(DuplexSTTClient::disconnectReason(0), QStringLiteral("close_code_0 (handshake_failed_or_pre_accept_close)"));
        QCOMPARE(DuplexSTTClient::disconnectReason(1000), QStringLiteral("normal_closure"));
        QCOMPARE(DuplexSTTClient::disconnectReason(1001), QStringLiteral("server_going_away"));
        QCOMPARE(DuplexSTTClient::disconnectReason(1008), QStringLiteral("policy_violation (1008)"));
        QCOMPARE(DuplexSTTClient::disconnectReason(4000), QStringLiteral("close_code_4000"));
    }

    void connectionURL()
    {
        QCOMPARE(DuplexSTTClient::connectionURL(QUrl(QStringLiteral("http://127.0.0.1:8123")), QStringLiteral("voice_session/stream")),
                 std::optional<QUrl>(QUrl(QStringLiteral("ws://127.0.0.1:8123/voice_session/stream"))));
        QCOMPARE(DuplexSTTClient::connectionURL(QUrl(QStringLiteral("https://kavo.example/api/")), QStringLiteral("voice/stream")),
                 std::optional<QUrl>(QUrl(QStringLiteral("wss://kavo.example/api/voice/stream"))));
        QVERIFY(!DuplexSTTClient::connectionURL(std::nullopt, QStringLiteral("voice/stream")));
    }

    void sendBeforeConnectIsDropped()
    {
        DuplexSTTClient client;
        client.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("text_chunk")}});
        QCOMPARE(client.seq(), 0);
        client.connectToBackend();
        QVERIFY(!client.isConnected());
        QCOMPARE(client.connectionEpoch(), quint64(0));
    }

    void freshSessionDiagnostics()
    {
        ChatDuplexSession session;
        QCOMPARE(session.diagnosticsText(),
                 QStringLiteral("engine=unknown\nfinalize_ms=500\nlatency_stages_ms=none\nmuted=false\n"
                                "session_id_prefix=none\nstate=idle\nstatus=\ntransitions="));
    }

    void stopOnANeverStartedSessionOnlyRecords()
    {
        ChatDuplexSession session;
        session.stop();
        QCOMPARE(session.sessionState(), VoiceSessionState::idle);
        QCOMPARE(session.transitionReasons(), QStringList{QStringLiteral("stopped_local")});
        QVERIFY(!session.sttClient()->isConnected());
        QCOMPARE(session.sttClient()->seq(), 0);
    }

    void transitionLogKeepsTheLastTwelve()
    {
        ChatDuplexSession session;
        session.handleStreamDisconnected(0, QString());
        for (int i = 0; i < 13; ++i)
            session.panicStop();
        // Each panic stop records two reasons: 26 in all, the last 12 kept, oldest first.
        QCOMPARE(session.recentStateTransitions().size(), 12);
        QCOMPARE(session.transitionReasons().first(), QStringLiteral("stopped_local"));
        QCOMPARE(session.transitionReasons().last(), QStringLiteral("panic_stop"));
        QCOMPARE(session.statusDetail(), QStringLiteral("Panic stop activated. Session halted."));
        const QString entry = session.recentStateTransitions().first();
        const qint64 seconds = entry.section(QLatin1Char(':'), 0, 0).toLongLong();
        QVERIFY(qAbs(seconds - QDateTime::currentSecsSinceEpoch()) < 60);
    }

    void stalePlaybackNotificationChangesNothing()
    {
        ChatDuplexSession session;
        const quint64 current = TTSManager::shared().playbackGeneration();
        session.handlePlaybackStateChanged(true, current + 1);
        QCOMPARE(session.sessionState(), VoiceSessionState::idle);
        QVERIFY(!session.recognitionSuspended());
        QVERIFY(session.recentStateTransitions().isEmpty());
    }

    void lateTranscriptEventsAfterStopChangeNothing()
    {
        ChatDuplexSession session;
        session.stop();
        DuplexSTTEvent partial;
        partial.kind = DuplexSTTEvent::Kind::partial;
        partial.text = QStringLiteral("late words");
        session.handleSTTEvent(partial);
        DuplexSTTEvent speaking;
        speaking.kind = DuplexSTTEvent::Kind::sessionState;
        speaking.text = QStringLiteral("speaking");
        session.handleSTTEvent(speaking);
        QCOMPARE(session.partialTranscript(), QString());
        QCOMPARE(session.sessionState(), VoiceSessionState::idle);
    }

    void errorWhileNotRunningShowsTheMessage()
    {
        ChatDuplexSession session;
        DuplexSTTEvent error;
        error.kind = DuplexSTTEvent::Kind::error;
        error.text = QStringLiteral("policy_violation");
        error.message = QStringLiteral("Not allowed.");
        session.handleSTTEvent(error);
        QCOMPARE(session.sessionState(), VoiceSessionState::error);
        QCOMPARE(session.statusDetail(), QStringLiteral("Not allowed."));
        QCOMPARE(session.transitionReasons(), QStringList{QStringLiteral("error_policy_violation")});
    }
};

KAVO_TEST(TestDuplexRules)
#include "TestDuplexRules.moc"
