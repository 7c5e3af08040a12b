#include "app/AppState.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesEnvironment.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatVoiceAlertPresenter.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsWindowController.h"
#include "support/TestRegistry.h"
#include "voice/ChatDuplexSession.h"
#include "voice/VoiceChatBinding.h"
#include "voice/VoiceConversationView.h"
#include "voice/VoiceSessionControlling.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// A voice session that reports a setup problem when the test asks.
class DictationLinkSession final : public VoiceSessionControlling
{
public:
    VoiceSessionState sessionState() const override { return VoiceSessionState::error; }
    std::optional<QString> blockingSetupAlert() const override { return alert; }
    void dismissBlockingSetupAlert() override
    {
        ++dismissals;
        alert.reset();
        emit blockingSetupAlertChanged();
    }
    void raise(const QString& text)
    {
        alert = text;
        emit blockingSetupAlertChanged();
    }

    std::optional<QString> alert;
    int dismissals = 0;
};

} // namespace

// The "Dictation required" alert's settings button brings the settings window forward on its
// Audio pane, where speech recognition is set up: from the voice screen and from the chat.
class TestDictationSettingsLink : public QObject
{
    Q_OBJECT
private slots:
    void theVoiceScreensAlertOpensTheAudioPane()
    {
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        DictationLinkSession session;
        VoiceConversationView screen(&session, nullptr, QStringLiteral("t1"));
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* presenter = screen.findChild<ChatVoiceAlertPresenter*>();
        QVERIFY(presenter);

        session.raise(QStringLiteral("Speech recognition is not installed."));
        QTRY_VERIFY(presenter->dictationAlert() && presenter->dictationAlert()->isVisible());
        QCOMPARE(presenter->dictationAlert()->informativeText(), QStringLiteral("Speech recognition is not installed."));
        presenter->dictationSettingsButton()->click();
        QVERIFY(controller.window());
        QTRY_COMPARE(controller.window()->selectedPane(), PreferencesPane(PreferencesPane::Audio));
        // The problem stays reported until the user answers OK.
        QCOMPARE(session.dismissals, 0);
        QVERIFY(session.alert);

        // Raised again while the window shows another pane: the button brings Audio back.
        controller.window()->setSelectedPane(PreferencesPane::Access);
        session.raise(QStringLiteral("Speech recognition needs its English model."));
        QTRY_VERIFY(presenter->dictationAlert() && presenter->dictationAlert()->isVisible());
        presenter->dictationSettingsButton()->click();
        QTRY_COMPARE(controller.window()->selectedPane(), PreferencesPane(PreferencesPane::Audio));
    }

    void theChatsDictationAlertOpensTheAudioPane()
    {
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        QWidget window;
        auto* view = new ChatView(&endpoint, QStringLiteral("voice-link"), &model, &state, &window);
        VoiceChatBinding* binding = VoiceChatBinding::install(view, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Dictation without an installed recogniser fails with the disabled message.
        binding->alerts()->handleVoiceFailure(ChatDuplexSession::dictationSetupText());
        QVERIFY(binding->alerts()->showDictationRequiredAlert());
        auto* presenter = view->findChild<ChatVoiceAlertPresenter*>();
        QVERIFY(presenter);
        QTRY_VERIFY(presenter->dictationAlert() && presenter->dictationAlert()->isVisible());
        presenter->dictationSettingsButton()->click();
        QVERIFY(controller.window());
        QTRY_COMPARE(controller.window()->selectedPane(), PreferencesPane(PreferencesPane::Audio));
        QVERIFY(!binding->alerts()->showDictationRequiredAlert());
    }
};

KAVO_TEST(TestDictationSettingsLink)
#include "TestDictationSettingsLink.moc"
