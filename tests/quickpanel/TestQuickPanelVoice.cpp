#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/AudioCapture.h"
#include "platform/PrivateTemp.h"
#include "platform/SpeechRecognizer.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelAudioRecorder.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "voice/VoiceInputManager.h"

#include <QFileInfo>
#include <QPointer>
#include <QTest>

// A recogniser the panel tests drive by hand.
class QuickPanelScriptedRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    bool isAvailable() const override { return available; }
    void startUtterance() override {}
    void appendAudio(const QVector<float>&, double) override {}
    void endAudio() override { ++audioEnds; }
    void cancel() override {}
    void say(const QString& text, bool isFinal) { emit result(text, isFinal); }

    bool available = true;
    int audioEnds = 0;
};

// A microphone that never delivers anything.
class QuickPanelSilentCapture final : public AudioCapture
{
    Q_OBJECT
public:
    std::optional<QString> start() override
    {
        m_running = true;
        return std::nullopt;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

private:
    bool m_running = false;
};

// The quick panel's dictation button and voice notes.
class TestQuickPanelVoice : public QObject
{
    Q_OBJECT

private:
    QPointer<QuickPanelScriptedRecognizer> m_recognizer;
    bool m_recognizerAvailable = true;

private slots:
    void init()
    {
        m_recognizerAvailable = true;
        SpeechRecognizer::setFactory([this] {
            auto recognizer = std::make_unique<QuickPanelScriptedRecognizer>();
            recognizer->available = m_recognizerAvailable;
            m_recognizer = recognizer.get();
            return recognizer;
        });
        AudioCapture::setFactory([] { return std::make_unique<QuickPanelSilentCapture>(); });
    }

    void cleanup()
    {
        SpeechRecognizer::setFactory({});
        AudioCapture::setFactory({});
    }

    void dictationReplacesOnlyWhatItInserted()
    {
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        AppState appState;
        CompactQuickViewModel model(&endpoint, &appState, &trigger);
        model.setText(QStringLiteral("Note:"));
        model.toggleDictation();
        QCOMPARE(model.voiceManager()->state(), VoiceInputManager::VoiceState::listening);
        QVERIFY(appState.isVoiceActive);
        m_recognizer->say(QStringLiteral("buy"), false);
        QCOMPARE(model.text(), QStringLiteral("Note: buy"));
        m_recognizer->say(QStringLiteral("buy milk"), false);
        QCOMPARE(model.text(), QStringLiteral("Note: buy milk"));
        model.toggleDictation(); // finishes the utterance
        QCOMPARE(model.voiceManager()->state(), VoiceInputManager::VoiceState::processing);
        QCOMPARE(m_recognizer->audioEnds, 1);
        QVERIFY(!appState.isVoiceActive);
        m_recognizer->say(QStringLiteral("buy milk today"), true);
        QCOMPARE(model.voiceManager()->state(), VoiceInputManager::VoiceState::idle);
        QCOMPARE(model.text(), QStringLiteral("Note: buy milk today"));
    }

    void processingPressCancels()
    {
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        model.toggleDictation();
        model.toggleDictation();
        QCOMPARE(model.voiceManager()->state(), VoiceInputManager::VoiceState::processing);
        model.toggleDictation();
        QCOMPARE(model.voiceManager()->state(), VoiceInputManager::VoiceState::idle);
        m_recognizer->say(QStringLiteral("late words"), true);
        QVERIFY(model.text().isEmpty());
    }

    void unavailableRecognizer()
    {
        m_recognizerAvailable = false;
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        model.toggleDictation();
        QCOMPARE(model.connectionStatus(), QStringLiteral("Speech recognition unavailable for this system or locale"));
        QCOMPARE(model.voiceManager()->state(), VoiceInputManager::VoiceState::idle);
    }

    void voiceNoteBecomesAnAttachment()
    {
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        model.setAudioRecorder(std::make_unique<FakeQuickPanelAudioRecorder>());
        model.toggleDictation();
        model.toggleVoiceNote(); // recording stops dictation first
        QCOMPARE(model.voiceManager()->state(), VoiceInputManager::VoiceState::idle);
        QVERIFY(model.isRecordingAudio());
        QCOMPARE(model.recordingElapsedText(), QStringLiteral("0:00"));
        model.toggleVoiceNote();
        QVERIFY(!model.isRecordingAudio());
        QCOMPARE(model.attachmentURLs().size(), 1);
        const QString path = model.attachmentURLs().first().toLocalFile();
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("kavo-quick-audio-")));
        QVERIFY(path.endsWith(QLatin1String(".m4a")));
        QVERIFY(PrivateTemp::isInside(path));
        QCOMPARE(fileMode(path), 0600);
    }

    void emptyAndDiscardedNotes()
    {
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        auto recorder = std::make_unique<FakeQuickPanelAudioRecorder>();
        FakeQuickPanelAudioRecorder* fake = recorder.get();
        model.setAudioRecorder(std::move(recorder));
        fake->noteBytes.clear();
        model.toggleVoiceNote();
        model.toggleVoiceNote();
        QCOMPARE(model.connectionStatus(), QStringLiteral("Recording was empty"));
        QVERIFY(model.attachmentURLs().isEmpty());

        // Dictation during a recording throws the note away.
        fake->noteBytes = QByteArray("audio");
        model.toggleVoiceNote();
        QVERIFY(model.isRecordingAudio());
        model.toggleDictation();
        QVERIFY(!model.isRecordingAudio());
        QVERIFY(!fake->isRecording());
        QVERIFY(model.attachmentURLs().isEmpty());
        model.stopRecordingAndDictation();

        fake->startProblem = QStringLiteral("Could not start recording");
        model.toggleVoiceNote();
        QCOMPARE(model.connectionStatus(), QStringLiteral("Could not start recording"));
        QVERIFY(!model.isRecordingAudio());
    }
};

KAVO_TEST(TestQuickPanelVoice)
#include "TestQuickPanelVoice.moc"
