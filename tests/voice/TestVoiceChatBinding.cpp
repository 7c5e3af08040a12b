#include "VoiceTestSupport.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "platform/AudioCapture.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "platform/AudioClipPlayer.h"
#include "platform/UserDefaults.h"
#include "voice/ChatDuplexSession.h"
#include "voice/TTSManager.h"
#include "voice/VoiceChatBinding.h"
#include "voice/VoiceInputManager.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

// Dictation into the chat composer: push to talk, live text, sending on release.
class TestVoiceChatBinding : public QObject
{
    Q_OBJECT

private:
    QPointer<ScriptedSpeechRecognizer> m_recognizer;

private slots:
    void init()
    {
        SpeechRecognizer::setFactory([this] {
            auto recognizer = std::make_unique<ScriptedSpeechRecognizer>();
            m_recognizer = recognizer.get();
            return recognizer;
        });
        AudioCapture::setFactory(
            [] { return std::make_unique<WavFileAudioCapture>(voiceFixturePath("hello_world.wav"), 0.5); });
    }

    void cleanup()
    {
        SpeechRecognizer::setFactory({});
        AudioCapture::setFactory({});
    }

    void pushToTalkSendsTheDictatedMessage()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QCOMPARE(voiceTestRequest(backend.baseUrl(), backend.token(), "POST", "preferences",
                                  QJsonObject{{"llm_setup_complete", true}})
                     .first,
                 200);
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* view = new ChatView(&endpoint, QStringLiteral("voice-1"), &model, &state, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.resize(820, 640);
        VoiceChatBinding* binding = VoiceChatBinding::install(view, &endpoint);
        QCOMPARE(VoiceChatBinding::install(view, &endpoint), binding);
        QVERIFY(ChatViewModel::finishedReplySpeech().speakAgentReply);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        model.connect(&endpoint, QStringLiteral("voice-1"));
        QTRY_VERIFY_WITH_TIMEOUT(model.connectionState() == ConnectionState::connected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->preferenceProbe()->isProbing(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!binding->dictation()->isLoadingPreferences(), 20000);

        ChatComposerController* composer = view->composer();
        composer->setInputText(QStringLiteral("Please note:"));
        ChatInputBar::Inputs inputs = view->inputBar()->inputs();
        QVERIFY(inputs.onVoicePressChanged);
        inputs.onVoicePressChanged(true);
        VoiceInputManager* dictation = binding->dictation();
        QCOMPARE(dictation->state(), VoiceInputManager::VoiceState::listening);
        QVERIFY(dictation->pushToTalk);
        QVERIFY(view->inputBar()->inputs().isVoiceActive);
        QTRY_VERIFY_WITH_TIMEOUT(m_recognizer->samplesHeard > 0, 20000); // the microphone feeds it
        m_recognizer->say(QStringLiteral("buy"), false);
        QCOMPARE(composer->inputText(), QStringLiteral("Please note: buy"));

        inputs.onVoicePressChanged(false);
        QCOMPARE(dictation->state(), VoiceInputManager::VoiceState::processing);
        m_recognizer->say(QStringLiteral("buy milk"), true);
        QCOMPARE(dictation->state(), VoiceInputManager::VoiceState::idle);

        auto sent = [&model] {
            for (const ChatMessage& message : model.messages()) {
                if (message.isUser() && message.text == QStringLiteral("Please note: buy milk"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sent(), 30000);
    }

    void handsFreeRunsOnTheScreensOwnStream()
    {
        AudioClipPlayer::setFactory([] { return std::make_unique<ScriptedClipPlayer>(); });
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QCOMPARE(voiceTestRequest(backend.baseUrl(), backend.token(), "POST", "preferences",
                                  QJsonObject{{"llm_setup_complete", true}, {"tts_engine", "supertonic"},
                                              {"voice_duplex_barge_in_enabled", false},
                                              {"voice_duplex_forced_finalize_ms", 300}})
                     .first,
                 200);
        UserDefaults::standard().setValue(QStringLiteral("chat_duplex_full_tool_consent_v1"), true);
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* view = new ChatView(&endpoint, QStringLiteral("voice-3"), &model, &state, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.resize(820, 640);
        VoiceChatBinding* binding = VoiceChatBinding::install(view, &endpoint);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        model.connect(&endpoint, QStringLiteral("voice-3"));
        QTRY_VERIFY_WITH_TIMEOUT(model.connectionState() == ConnectionState::connected(), 20000);

        ChatDuplexSession* session = binding->duplexSession();
        view->composer()->toggleDuplex();
        QVERIFY(session->usesExternalChatEvents());
        QTRY_VERIFY_WITH_TIMEOUT(session->transitionReasons().contains(QStringLiteral("started")), 30000);
        QVERIFY(view->isHandsFreeActive());
        QCOMPARE(model.duplexState(), QStringLiteral("listening"));
        QVERIFY(view->inputBar()->inputs().isDuplexActive);

        // The reply reaches the session through the screen's own chat stream.
        m_recognizer->say(QStringLiteral("hello there"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!session->lastSpokenAssistantText().isEmpty(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::listening, 30000);
        QVERIFY(session->transitionReasons().contains(QStringLiteral("voice_remainder")));

        view->setThreadID(QStringLiteral("voice-4"));
        QVERIFY(!session->isSessionActive());
        QCOMPARE(model.duplexState(), QStringLiteral("idle"));
        AudioClipPlayer::setFactory({});
    }

    // A backend coming up sets its token, then its address, then its state: the preferences are
    // read once, and read again for a new address or token only.
    void thePreferencesAreReadOncePerAddress()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QStringList reads; // "done" or "aborted", one per voice_prefs reply
        QObject context;
        QObject::connect(sharedLoopbackSession(), &QNetworkAccessManager::finished, &context, [&reads](QNetworkReply* reply) {
            if (reply->url().path().endsWith(QStringLiteral("voice_prefs")))
                reads.append(reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("aborted")
                                                                                     : QStringLiteral("done"));
        });
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* view = new ChatView(&endpoint, QStringLiteral("voice-5"), &model, &state, &window);
        VoiceChatBinding* binding = VoiceChatBinding::install(view, &endpoint);
        endpoint.setAuthToken(backend.token());
        endpoint.setBaseURL(backend.baseUrl());
        endpoint.setState(BackendState::ready());
        QTRY_COMPARE_WITH_TIMEOUT(reads, QStringList{QStringLiteral("done")}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!binding->dictation()->isLoadingPreferences(), 20000);
        endpoint.setAuthToken(backend.token() + QStringLiteral("-next"));
        QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 2, 20000);
        QCOMPARE(reads.last(), QStringLiteral("done"));
    }

    // Hands-free voice asked for from the chat (its microphone, or the menu's shortcut) asks for
    // consent first, each time until it is given.
    void handsFreeAsksForConsentFirst_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("microphone") << false;
        QTest::newRow("shortcut") << true;
    }
    void handsFreeAsksForConsentFirst()
    {
        QFETCH(bool, byShortcut);
        UserDefaults::standard().remove(ChatVoiceAlerts::kConsentKey);
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* view = new ChatView(&endpoint, QStringLiteral("voice-4"), &model, &state, &window);
        (new QVBoxLayout(&window))->addWidget(view);
        window.resize(820, 640);
        VoiceChatBinding* binding = VoiceChatBinding::install(view, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto ask = [&] {
            if (byShortcut) {
                QVERIFY(state.commands()->onToggleVoice);
                state.commands()->onToggleVoice();
            } else {
                view->inputBar()->micButton()->click();
            }
        };
        const auto consentBox = [&window]() -> QMessageBox* {
            for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
                if (box->isVisible() && box->windowTitle() == QStringLiteral("Hands-free voice"))
                    return box;
            }
            return nullptr;
        };
        const auto answer = [&](const QString& button) {
            for (QAbstractButton* choice : consentBox()->buttons()) {
                if (choice->text() == button)
                    choice->click();
            }
        };
        ask();
        QTRY_VERIFY(consentBox());
        answer(QStringLiteral("Cancel"));
        QTRY_VERIFY(!consentBox());
        QVERIFY(!ChatVoiceAlerts::duplexConsentGranted());
        QVERIFY(!binding->duplexSession()->isSessionActive());
        // Cancelled, the next start asks again.
        ask();
        QTRY_VERIFY(consentBox());
        answer(QStringLiteral("Enable"));
        QTRY_VERIFY(!consentBox());
        QVERIFY(ChatVoiceAlerts::duplexConsentGranted());
        UserDefaults::standard().remove(ChatVoiceAlerts::kConsentKey);
    }

    void failuresReachTheStrip()
    {
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* view = new ChatView(&endpoint, QStringLiteral("voice-2"), &model, &state, &window);
        VoiceChatBinding* binding = VoiceChatBinding::install(view, nullptr);
        binding->dictation()->startListening();
        m_recognizer->fail(QStringLiteral("x"), 3, QStringLiteral("the microphone went away"));
        QCOMPARE(view->composer()->voiceError(), QStringLiteral("Voice input failed: the microphone went away"));
        binding->dictation()->startListening();
        m_recognizer->fail(QString::fromLatin1(SpeechRecognizer::kDisabledDomain), SpeechRecognizer::kDisabledCode, QString());
        QVERIFY(binding->alerts()->showDictationRequiredAlert());
    }
};

KAVO_TEST(TestVoiceChatBinding)
#include "TestVoiceChatBinding.moc"
