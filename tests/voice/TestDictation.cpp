#include "VoiceTestSupport.h"

#include "app/StaticBackendEndpoint.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "platform/AudioCapture.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "voice/VoiceInputManager.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

// Dictation: real PocketSphinx on a spoken fixture, the callbacks of the manager, its preferences.
class TestDictation : public QObject
{
    Q_OBJECT

private:
    QPointer<ScriptedSpeechRecognizer> m_scripted;

    void useScriptedRecognizer()
    {
        SpeechRecognizer::setFactory([this] {
            auto recognizer = std::make_unique<ScriptedSpeechRecognizer>();
            m_scripted = recognizer.get();
            return recognizer;
        });
    }

private slots:
    void init()
    {
        AudioCapture::setFactory(
            [] { return std::make_unique<WavFileAudioCapture>(voiceFixturePath("hello_world.wav"), 1.5); });
    }

    void cleanup()
    {
        SpeechRecognizer::setFactory({});
        SpeechRecognizer::setModelDirectory(QString());
        AudioCapture::setFactory({});
    }

    void pocketSphinxGivesPartialsAndFinal()
    {
        PocketSphinxRecognizer recognizer;
        QVERIFY(recognizer.isAvailable());
        QStringList partials;
        QString finalText;
        bool gotFinal = false;
        connect(&recognizer, &SpeechRecognizer::result, this, [&](const QString& text, bool isFinal) {
            if (isFinal) {
                finalText = text;
                gotFinal = true;
            } else {
                partials << text;
            }
        });
        WavFileAudioCapture microphone(voiceFixturePath("hello_world.wav"), 0.2);
        microphone.setBufferHandler([&](const QVector<float>& samples, double rate) { recognizer.appendAudio(samples, rate); });
        // The decoder's thread starts with the first utterance, not with the recognizer.
        auto* decoderThread = recognizer.findChild<QThread*>();
        QVERIFY(decoderThread);
        QVERIFY(!decoderThread->isRunning());
        recognizer.startUtterance();
        QVERIFY(decoderThread->isRunning());
        QVERIFY(!microphone.start());
        QTRY_VERIFY_WITH_TIMEOUT(microphone.buffersDelivered() > 0 && !partials.isEmpty(), 60000);
        recognizer.endAudio();
        QTRY_VERIFY_WITH_TIMEOUT(gotFinal, 60000);
        QVERIFY2(finalText.contains(QLatin1String("hello")) || finalText.contains(QLatin1String("world")),
                 qPrintable(finalText));
    }

    void dictationEndsAfterThePause()
    {
        VoiceInputManager manager;
        QStringList delivered;
        manager.onTranscript = [&](const QString& text) { delivered << text; };
        QStringList failures;
        manager.onFailure = [&](const QString& text) { failures << text; };
        manager.startListening();
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::listening);
        QTRY_COMPARE_WITH_TIMEOUT(manager.state(), VoiceInputManager::VoiceState::idle, 90000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('|')));
        QVERIFY(!delivered.isEmpty());
        QCOMPARE(delivered.last(), manager.transcript());
        QVERIFY(!manager.transcript().trimmed().isEmpty());
    }

    void callbacks_data()
    {
        QTest::addColumn<bool>("insertMode");
        QTest::addColumn<bool>("pushToTalk");
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QStringList>("transcripts");
        QTest::addColumn<QStringList>("autoSends");
        QTest::newRow("insert mode: every result") << true << false << QStringLiteral("hello world ")
                                                   << QStringList{"hello", "hello world "} << QStringList{};
        QTest::newRow("not insert: once, trimmed") << false << false << QStringLiteral(" hello world ")
                                                   << QStringList{"hello world"} << QStringList{};
        QTest::newRow("push to talk sends") << true << true << QStringLiteral("hello world")
                                            << QStringList{"hello", "hello world"} << QStringList{"hello world"};
        QTest::newRow("blank final: nothing at the end") << false << true << QStringLiteral("   ") << QStringList{}
                                                         << QStringList{};
    }

    void callbacks()
    {
        QFETCH(bool, insertMode);
        QFETCH(bool, pushToTalk);
        QFETCH(QString, finalText);
        QFETCH(QStringList, transcripts);
        QFETCH(QStringList, autoSends);
        useScriptedRecognizer();
        VoiceInputManager manager;
        manager.insertMode = insertMode;
        manager.pushToTalk = pushToTalk;
        manager.autoSendOnRelease = pushToTalk;
        QStringList gotTranscripts, gotSends;
        manager.onTranscript = [&](const QString& text) { gotTranscripts << text; };
        manager.onAutoSend = [&](const QString& text) { gotSends << text; };
        manager.startListening();
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::listening);
        m_scripted->say(QStringLiteral("hello"), false);
        manager.finishListening();
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::processing);
        QCOMPARE(m_scripted->audioEnds, 1);
        manager.finishListening(); // nothing while processing
        QCOMPARE(m_scripted->audioEnds, 1);
        m_scripted->say(finalText, true);
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::idle);
        const QStringList expected = transcripts;
        QCOMPARE(gotTranscripts, expected);
        QCOMPARE(gotSends, autoSends);
        // Later results of the finished dictation change nothing.
        m_scripted->say(QStringLiteral("late"), true);
        QCOMPARE(gotTranscripts, expected);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("switched off") << QString::fromLatin1(SpeechRecognizer::kDisabledDomain)
                                      << SpeechRecognizer::kDisabledCode << QStringLiteral("whatever")
                                      << ChatVoiceAlerts::dictationDefaultText();
        QTest::newRow("described as off") << QStringLiteral("x") << 1 << QStringLiteral("Siri and Dictation are disabled")
                                          << ChatVoiceAlerts::dictationDefaultText();
        QTest::newRow("empty description") << QStringLiteral("x") << 1 << QStringLiteral("  ")
                                           << QStringLiteral("Voice input failed to start.");
        QTest::newRow("other") << QStringLiteral("x") << 2 << QStringLiteral(" no audio ")
                               << QStringLiteral("Voice input failed: no audio");
    }

    void failures()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(QString, sentence);
        QCOMPARE(VoiceInputManager::failureSentence(domain, code, description), sentence);
        QVERIFY(ChatVoiceAlerts::isDictationDisabledMessage(ChatVoiceAlerts::dictationDefaultText()));

        // A failure after some words still delivers them.
        useScriptedRecognizer();
        VoiceInputManager manager;
        manager.insertMode = false;
        QStringList events;
        manager.onTranscript = [&](const QString& text) { events << "text:" + text; };
        manager.onFailure = [&](const QString& text) { events << "fail:" + text; };
        manager.startListening();
        m_scripted->say(QStringLiteral("some words "), false);
        m_scripted->fail(domain, code, description);
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::idle);
        QCOMPARE(events, (QStringList{"fail:" + sentence, "text:some words"}));
    }

    void unavailableRecognizer()
    {
        SpeechRecognizer::setFactory([] { return std::unique_ptr<SpeechRecognizer>(); });
        VoiceInputManager manager;
        QStringList failures;
        manager.onFailure = [&](const QString& text) { failures << text; };
        manager.startListening();
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::idle);
        QCOMPARE(failures, QStringList{"Speech recognition unavailable for this system or locale"});
    }

    void missingModelIsSwitchedOff()
    {
        SpeechRecognizer::setModelDirectory(QDir::temp().filePath("kavo-no-model-here"));
        // The folder of the acoustic model is what makes the recogniser available at all.
        const QString dir = QDir::temp().filePath("kavo-empty-model");
        QDir().mkpath(dir + "/en-us");
        SpeechRecognizer::setModelDirectory(dir);
        VoiceInputManager manager;
        QStringList failures;
        manager.onFailure = [&](const QString& text) { failures << text; };
        manager.startListening();
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 30000);
        QCOMPARE(failures.first(), ChatVoiceAlerts::dictationDefaultText());
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::idle);
    }

    void stopCancelsWithoutCallbacks()
    {
        useScriptedRecognizer();
        VoiceInputManager manager;
        int calls = 0;
        manager.onTranscript = [&](const QString&) { ++calls; };
        manager.startListening();
        m_scripted->say(QStringLiteral("hello"), false);
        manager.stopListening();
        QCOMPARE(calls, 1);
        QCOMPARE(m_scripted->cancels, 1);
        QCOMPARE(manager.state(), VoiceInputManager::VoiceState::idle);
        QVERIFY(manager.transcript().isEmpty());
        m_scripted->say(QStringLiteral("hello world"), true);
        QCOMPARE(calls, 1);
    }

    void preferenceValues_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("pushToTalk");
        QTest::addColumn<bool>("autoSend");
        QTest::newRow("push to talk brings sending") << QByteArray("{\"voice_push_to_talk\":true}") << true << true << true;
        QTest::newRow("number counts") << QByteArray("{\"voice_push_to_talk\":1,\"voice_insert\":0}") << false << true
                                       << true;
        QTest::newRow("word does not") << QByteArray("{\"voice_push_to_talk\":\"yes\"}") << true << false << false;
        QTest::newRow("sending off") << QByteArray("{\"voice_push_to_talk\":true,\"voice_auto_send_on_release\":false}")
                                     << true << true << false;
    }

    void preferenceValues()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(bool, insert);
        QFETCH(bool, pushToTalk);
        QFETCH(bool, autoSend);
        useScriptedRecognizer();
        VoiceInputManager manager;
        manager.applyPreferences(QJsonDocument::fromJson(prefs).object());
        QCOMPARE(manager.insertMode, insert);
        QCOMPARE(manager.pushToTalk, pushToTalk);
        QCOMPARE(manager.autoSendOnRelease, autoSend);

        // While dictating, only insert mode and the on-device wish change.
        VoiceInputManager listening;
        listening.startListening();
        listening.applyPreferences(QJsonObject{{"voice_push_to_talk", true}, {"voice_insert", false}});
        QCOMPARE(listening.pushToTalk, false);
        QCOMPARE(listening.insertMode, false);
        listening.stopListening();
    }

    void loadsFromTheBackend()
    {
        useScriptedRecognizer();
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QCOMPARE(voiceTestRequest(backend.baseUrl(), backend.token(), "POST", "voice_prefs",
                                  QJsonObject{{"voice_push_to_talk", true}, {"voice_insert", false}})
                     .first,
                 200);
        StaticBackendEndpoint endpoint(backend.baseUrl(), backend.token());
        VoiceInputManager manager;
        manager.loadPreferences(&endpoint);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isLoadingPreferences(), 30000);
        QVERIFY(manager.pushToTalk);
        QCOMPARE(manager.autoSendOnRelease, true);
        QCOMPARE(manager.insertMode, false);
        QCOMPARE(manager.backend(), &endpoint);

        // A refused read (wrong token) keeps what was read before.
        StaticBackendEndpoint refused(backend.baseUrl(), QStringLiteral("wrong-token"));
        manager.loadPreferences(&refused);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isLoadingPreferences(), 30000);
        QCOMPARE(manager.backend(), &refused);
        QCOMPARE(manager.pushToTalk, true);
        QCOMPARE(manager.insertMode, false);
    }
};

KAVO_TEST(TestDictation)
#include "TestDictation.moc"
