#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/Conversation.h"
#include "app/PythonBackend.h"
#include "app/SourceTree.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "design/KavoLayout.h"
#include "platform/AudioCapture.h"
#include "platform/AudioClipPlayer.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SystemVoice.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "voice/ChatDuplexSession.h"
#include "voice/VoiceConversationView.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/ReadyBootstrap.h"
#include "window/ContentViewStandinWindow.h"
#include "window/ConversationSidebar.h"
#include "window/MainWorkspaces.h"
#include "window/PostReadyStartup.h"
#include "window/MainWorkspaceColumn.h"
#include "window/RootView.h"
#include "window/VoiceConversationSidebar.h"
#include "window/VoiceWorkspace.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace BackendTestSupport;

namespace {

QJsonObject voiceWindowFetch(const PythonBackend& backend, const QByteArray& method, const QString& path,
                             const QJsonObject& voicePayload = {})
{
    return ContentViewStandin::fetch(backend, method, path, voicePayload).object();
}

// Recognition the test switches on and off; it hears nothing by itself.
class VoiceWindowRecognizer final : public SpeechRecognizer
{
public:
    static inline bool available = true;
    bool isAvailable() const override { return available; }
    void startUtterance() override {}
    void appendAudio(const QVector<float>&, double) override {}
    void endAudio() override {}
    void cancel() override {}
};

// The main window as the application shows it, over the running stand-in.
struct VoiceWindow : ContentViewStandin::MainWindow
{
    // The start-up sequence that selects the last conversation.
    std::unique_ptr<QSignalSpy> startup;

    explicit VoiceWindow(PythonBackend* backend)
        : MainWindow(backend, {1100, 750})
    {
        if (ContentView* content = root.contentView())
            startup = std::make_unique<QSignalSpy>(content->postReadyStartup(), &PostReadyStartup::finished);
    }
};

} // namespace

// The voice workspace of the main window against the real stand-in: parked, out of reach; and,
// unparked for the test, the voice screen bound to the conversation in front, its navigator
// column, the state hub's voice flag, and the session ending when the screen goes. The microphone
// is a WAV file; recognition hears nothing.
class TestContentViewVoice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
        const QString fixture = QDir(sourceTreePath()).filePath(QStringLiteral("tests/fixtures/voice/hello_world.wav"));
        AudioCapture::setFactory([fixture] { return std::make_unique<WavFileAudioCapture>(fixture, 1.0); });
        SpeechRecognizer::setFactory([] { return std::make_unique<VoiceWindowRecognizer>(); });
        AudioClipPlayer::setFactory([] { return std::make_unique<ScriptedClipPlayer>(); });
        SystemVoice::setFactory([] { return std::make_unique<ScriptedSystemVoice>(); });
        // The window parks its voice workspace; the tests below but the first reach into it.
        VoiceWorkspace::setStashedForTesting(false);
    }

    void cleanupTestCase()
    {
        VoiceWorkspace::setStashedForTesting(std::nullopt);
        SpeechRecognizer::setFactory({});
        AudioCapture::setFactory({});
        m_backend->stop();
        m_backend.reset();
        ContentViewStandin::finishClass();
    }

    void init()
    {
        BootWindowController::shared().resetForTesting();
        UserDefaults::standard().setValue(KavoLayoutStorage::key, QStringLiteral("classic"));
        UserDefaults::standard().remove(QString::fromLatin1(MainWorkspaces::workspaceModeKey));
        UserDefaults::standard().remove(QString::fromLatin1(VoiceWorkspace::modeKey));
        UserDefaults::standard().setValue(ChatVoiceAlerts::kConsentKey, true);
        VoiceWindowRecognizer::available = true;
    }

    void theParkedWorkspaceStaysOutOfReach()
    {
        struct Unpark
        {
            ~Unpark() { VoiceWorkspace::setStashedForTesting(false); }
        } unpark;
        VoiceWorkspace::setStashedForTesting(std::nullopt);
        QVERIFY(!newConversation().isEmpty());
        VoiceWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        // Voice conversation mode comes on, and still voice is never in front.
        QTRY_VERIFY_WITH_TIMEOUT(
            UserDefaults::standard().boolValue(QString::fromLatin1(VoiceWorkspace::modeKey)), 10000);
        QVERIFY(!VoiceWorkspace::modeAvailable());
        QVERIFY(!content->sidebar()->modeRail()->button(MainWorkspaceMode::Voice));
        content->workspaces()->setMode(MainWorkspaceMode::Voice);
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Chat);
        UserDefaults::standard().setValue(QString::fromLatin1(MainWorkspaces::workspaceModeKey), QStringLiteral("voice"));
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Chat);
        QVERIFY(!content->workspaces()->voiceWorkspace()->conversationView());
    }

    void theStandinOpensTheVoiceModeAndTheRailOffersIt()
    {
        QVERIFY(!newConversation().isEmpty());
        VoiceWindow window(m_backend.get());
        ContentView* content = ready(window);
        QVERIFY(content);
        // The voice status that follows the bootstrap turns voice conversation mode on.
        QTRY_VERIFY_WITH_TIMEOUT(
            UserDefaults::standard().boolValue(QString::fromLatin1(VoiceWorkspace::modeKey)), 10000);
        QTRY_VERIFY(content->sidebar()->modeRail()->button(MainWorkspaceMode::Voice));
        QVERIFY(VoiceWorkspace::modeAvailable());
        // The rail's Voice button brings the voice screen and its navigator column.
        content->sidebar()->modeRail()->button(MainWorkspaceMode::Voice)->click();
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Voice);
        QVERIFY(content->workspaces()->voiceWorkspace()->conversationView());
        QCOMPARE(content->frame()->mainColumn()->content(), content->workspaces()->voiceWorkspace()->conversationView());
        QCOMPARE(content->sidebar()->column()->shownColumn(), SidebarColumnView::Column::voice);
        QVERIFY(qobject_cast<SidebarVoiceNavigatorColumn*>(content->sidebar()->column()->shownWidget()));

        // Voice conversation mode turned off: chat is in front again and the rail loses Voice.
        UserDefaults::standard().setValue(QString::fromLatin1(VoiceWorkspace::modeKey), false);
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Chat);
        QVERIFY(!content->sidebar()->modeRail()->button(MainWorkspaceMode::Voice));
        QCOMPARE(content->sidebar()->column()->shownColumn(), SidebarColumnView::Column::chat);
        QVERIFY(content->frame()->mainColumn()->content() != content->workspaces()->voiceWorkspace()->conversationView());
        content->workspaces()->setMode(MainWorkspaceMode::Voice);
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Chat);
    }

    void theVoiceScreenTalksAboutTheConversationInFrontAndLeavingStopsIt()
    {
        const QString first = newConversation();
        VoiceWindow window(m_backend.get());
        ContentView* content = readyInVoiceMode(window, first);
        QVERIFY(content);
        VoiceConversationView* screen = content->workspaces()->voiceWorkspace()->conversationView();
        QCOMPARE(screen->threadID(), first);
        ChatDuplexSession* session = content->workspaces()->voiceWorkspace()->session();

        QVERIFY(startSession(content));
        QVERIFY(session->isSessionActive());
        QVERIFY(window.appState.isVoiceActive);
        const QString sessionID = session->sessionID();
        QVERIFY(!sessionID.isEmpty());
        QCOMPARE(backendSession(sessionID).value("thread_id").toString(), first);
        QCOMPARE(backendSession(sessionID).value("state").toString(), QStringLiteral("active"));

        // Leaving the voice workspace ends the session, here and at the backend.
        content->workspaces()->setMode(MainWorkspaceMode::Chat);
        QVERIFY(!session->isSessionActive());
        QCOMPARE(session->sessionState(), VoiceSessionState::idle);
        QVERIFY(!session->isCaptureRunning());
        QVERIFY(!window.appState.isVoiceActive);
        QTRY_COMPARE_WITH_TIMEOUT(backendSession(sessionID).value("state").toString(), QStringLiteral("ended"), 10000);

        // While chat is in front the session's changes leave the flag alone.
        window.appState.isVoiceActive = true;
        session->stop();
        QVERIFY(window.appState.isVoiceActive);
        window.appState.isVoiceActive = false;
    }

    void anotherConversationStopsTheSessionAndRebindsTheScreen()
    {
        const QString first = newConversation();
        const QString second = newConversation();
        VoiceWindow window(m_backend.get());
        ContentView* content = readyInVoiceMode(window, first);
        QVERIFY(content);
        ChatDuplexSession* session = content->workspaces()->voiceWorkspace()->session();
        QVERIFY(startSession(content));

        QVERIFY(selectConversation(content, second));
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Voice);
        QCOMPARE(content->workspaces()->voiceWorkspace()->conversationView()->threadID(), second);
        QVERIFY(!session->isSessionActive());
        QVERIFY(!window.appState.isVoiceActive);

        // The next start talks about the new conversation.
        QVERIFY(startSession(content));
        QCOMPARE(backendSession(session->sessionID()).value("thread_id").toString(), second);
        QVERIFY(window.appState.isVoiceActive);
        content->workspaces()->setMode(MainWorkspaceMode::Chat);
    }

    void theWindowGoingInactiveStopsTheSession()
    {
        const QString thread = newConversation();
        VoiceWindow window(m_backend.get());
        ContentView* content = readyInVoiceMode(window, thread);
        QVERIFY(content);
        ChatDuplexSession* session = content->workspaces()->voiceWorkspace()->session();
        QVERIFY(startSession(content));
        content->workspaces()->voiceWorkspace()->handleScenePhaseChange(Qt::ApplicationActive);
        QVERIFY(session->isSessionActive());
        content->workspaces()->voiceWorkspace()->handleScenePhaseChange(Qt::ApplicationInactive);
        QVERIFY(!session->isSessionActive());
        QVERIFY(!window.appState.isVoiceActive);
        // Coming back does not start it again.
        content->workspaces()->voiceWorkspace()->handleScenePhaseChange(Qt::ApplicationActive);
        QVERIFY(!session->isSessionActive());
    }

    void turningVoiceModeOffWhileTalkingStopsTheSession()
    {
        const QString thread = newConversation();
        VoiceWindow window(m_backend.get());
        ContentView* content = readyInVoiceMode(window, thread);
        QVERIFY(content);
        ChatDuplexSession* session = content->workspaces()->voiceWorkspace()->session();
        QVERIFY(startSession(content));
        UserDefaults::standard().setValue(QString::fromLatin1(VoiceWorkspace::modeKey), false);
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Chat);
        QVERIFY(!session->isSessionActive());
        QVERIFY(!session->isCaptureRunning());
        QVERIFY(!window.appState.isVoiceActive);
    }

    void missingRecognitionRaisesTheDictationAlert()
    {
        VoiceWindowRecognizer::available = false;
        const QString thread = newConversation();
        VoiceWindow window(m_backend.get());
        ContentView* content = readyInVoiceMode(window, thread);
        QVERIFY(content);
        content->workspaces()->voiceWorkspace()->conversationView()->startButton()->click();
        ChatDuplexSession* session = content->workspaces()->voiceWorkspace()->session();
        QCOMPARE(session->sessionState(), VoiceSessionState::error);
        QVERIFY(!session->isSessionActive());
        QVERIFY(content->workspaces()->voiceWorkspace()->conversationView()->alerts()->showDictationRequiredAlert());
        QCOMPARE(content->workspaces()->voiceWorkspace()->conversationView()->alerts()->dictationAlertText(), ChatDuplexSession::dictationSetupText());
        QVERIFY(content->workspaces()->voiceWorkspace()->conversationView()->retryButton()->isVisibleTo(content->workspaces()->voiceWorkspace()->conversationView()));
        content->workspaces()->voiceWorkspace()->conversationView()->alerts()->acknowledgeDictationAlert();
        QVERIFY(!session->blockingSetupAlert());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance look;
        const QString thread = newConversation();
        VoiceWindow window(m_backend.get());
        ContentView* content = readyInVoiceMode(window, thread);
        QVERIFY(content);
        ChatDuplexSession* session = content->workspaces()->voiceWorkspace()->session();
        QVERIFY(startSession(content));
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), VoiceSessionState::listening, 10000);
        QTest::qWait(300);
        QVERIFY(window.root.grab().save(shotPath(QStringLiteral("main-window-voice-") + look.suffix())));
        content->workspaces()->setMode(MainWorkspaceMode::Chat);
    }

private:
    ContentView* ready(VoiceWindow& window)
    {
        ContentView* content = window.content();
        if (!content || !window.startup)
            return nullptr;
        QSignalSpy* startup = window.startup.get();
        const bool booted = QTest::qWaitFor(
            [content, startup] {
                return !startup->isEmpty() && content->readyBootstrap()->didRun() && content->listLoader()->loadedOnce();
            },
            15000);
        return booted ? content : nullptr;
    }

    // The window with `threadID` in front and the voice workspace showing.
    ContentView* readyInVoiceMode(VoiceWindow& window, const QString& threadID)
    {
        ContentView* content = ready(window);
        if (!content)
            return nullptr;
        const bool enabled = QTest::qWaitFor(
            [] { return UserDefaults::standard().boolValue(QString::fromLatin1(VoiceWorkspace::modeKey)); },
            10000);
        if (!enabled) {
            qWarning("voice conversation mode stayed off");
            return nullptr;
        }
        if (!selectConversation(content, threadID))
            return nullptr;
        content->workspaces()->setMode(MainWorkspaceMode::Voice);
        if (content->workspaces()->mode() != MainWorkspaceMode::Voice || !content->workspaces()->voiceWorkspace()->conversationView())
            return nullptr;
        return content;
    }

    // Selects a listed conversation as its sidebar row does.
    static bool selectConversation(ContentView* content, const QString& threadID)
    {
        for (const Conversation& conversation : content->listModel()->conversations()) {
            if (conversation.threadID == threadID) {
                content->selection()->setSelectedConversation(conversation);
                return content->currentTabThreadID() == threadID;
            }
        }
        qWarning("conversation %s is not listed", qPrintable(threadID));
        return false;
    }

    // Presses Start Session and waits for the open microphone.
    static bool startSession(ContentView* content)
    {
        ChatDuplexSession* session = content->workspaces()->voiceWorkspace()->session();
        content->workspaces()->voiceWorkspace()->conversationView()->startButton()->click();
        if (QTest::qWaitFor([session] { return session->isCaptureRunning(); }, 30000))
            return true;
        qWarning("no open microphone: %s / %s", qPrintable(session->transitionReasons().join(u',')),
                 qPrintable(session->statusDetail()));
        return false;
    }

    QString newConversation()
    {
        return voiceWindowFetch(*m_backend, "POST", QStringLiteral("conversations/new")).value("thread_id").toString();
    }

    QJsonObject backendSession(const QString& sessionID)
    {
        return voiceWindowFetch(*m_backend, "GET", QStringLiteral("voice_session/sessions/") + sessionID);
    }

    std::unique_ptr<PythonBackend> m_backend;
};

KAVO_TEST(TestContentViewVoice)
#include "TestContentViewVoice.moc"
