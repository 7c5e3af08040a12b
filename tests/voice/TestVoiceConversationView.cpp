#include "chat/transcript/ChatVoiceAlerts.h"
#include "design/ApplicationPalette.h"
#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "voice/VoiceConversationView.h"
#include "voice/VoiceSessionControlling.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// A voice session whose published state the test sets and whose operations it counts.
class ScriptedVoiceScreenSession : public VoiceSessionControlling
{
    Q_OBJECT
public:
    VoiceSessionState sessionState() const override { return state; }
    bool isSessionActive() const override { return active; }
    QString partialTranscript() const override { return partial; }
    QString finalTranscript() const override { return final; }
    double level() const override { return micLevel; }
    QString statusDetail() const override { return status; }
    bool diagnosticsReady() const override { return diagnostics; }
    bool isMuted() const override { return muted; }
    std::optional<QString> blockingSetupAlert() const override { return alert; }

    void start(BackendEndpoint*, const QString& threadID) override { calls << QStringLiteral("start:") + threadID; }
    void stop() override { calls << QStringLiteral("stop"); }
    void interrupt() override { calls << QStringLiteral("interrupt"); }
    void panicStop() override { calls << QStringLiteral("panic"); }
    void setMuted(bool value) override
    {
        calls << QStringLiteral("mute:%1").arg(value);
        muted = value;
        emit detailsChanged();
    }
    void restart(BackendEndpoint*, const QString& threadID) override { calls << QStringLiteral("restart:") + threadID; }
    void copyDiagnostics() override
    {
        diagnostics = true;
        emit detailsChanged();
    }
    void dismissBlockingSetupAlert() override
    {
        calls << QStringLiteral("dismiss");
        alert.reset();
        emit blockingSetupAlertChanged();
    }

    void publish(VoiceSessionState newState, bool isActive)
    {
        state = newState;
        active = isActive;
        emit sessionStateChanged();
        emit detailsChanged();
    }

    VoiceSessionState state = VoiceSessionState::idle;
    bool active = false;
    QString partial;
    QString final;
    double micLevel = 0;
    QString status;
    bool diagnostics = false;
    bool muted = false;
    std::optional<QString> alert;
    QStringList calls;
};

} // namespace

Q_DECLARE_METATYPE(VoiceSessionState)

class TestVoiceConversationView : public QObject
{
    Q_OBJECT
private slots:
    void init() { UserDefaults::standard().remove(ChatVoiceAlerts::kConsentKey); }

    void controlsFollowTheState_data()
    {
        QTest::addColumn<VoiceSessionState>("state");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<QString>("microphone");
        QTest::addColumn<bool>("retryShown");
        QTest::newRow("idle") << VoiceSessionState::idle << false << true << "Microphone off" << false;
        QTest::newRow("idle but active") << VoiceSessionState::idle << true << false << "Microphone off" << false;
        QTest::newRow("connecting") << VoiceSessionState::connecting << true << false << "Microphone live" << false;
        QTest::newRow("listening") << VoiceSessionState::listening << true << false << "Microphone live" << false;
        QTest::newRow("thinking") << VoiceSessionState::thinking << true << false << "Microphone live" << false;
        QTest::newRow("speaking") << VoiceSessionState::speaking << true << false << "Microphone live" << false;
        QTest::newRow("interrupted") << VoiceSessionState::interrupted << false << false << "Microphone off" << false;
        QTest::newRow("degraded") << VoiceSessionState::degraded << false << true << "Microphone off" << true;
        QTest::newRow("error") << VoiceSessionState::error << false << true << "Microphone off" << true;
        QTest::newRow("error while active") << VoiceSessionState::error << true << false << "Microphone off" << true;
    }

    void controlsFollowTheState()
    {
        QFETCH(VoiceSessionState, state);
        QFETCH(bool, active);
        QFETCH(bool, startEnabled);
        QFETCH(QString, microphone);
        QFETCH(bool, retryShown);
        ScriptedVoiceScreenSession session;
        VoiceConversationView view(&session, nullptr, QStringLiteral("t1"));
        session.publish(state, active);
        QCOMPARE(view.startButton()->isEnabled(), startEnabled);
        QCOMPARE(view.interruptButton()->isEnabled(), active);
        QCOMPARE(view.stopButton()->isEnabled(), active);
        QCOMPARE(view.panicButton()->isEnabled(), active);
        QCOMPARE(view.microphoneLabel()->text(), microphone);
        QCOMPARE(view.retryButton()->isVisibleTo(&view), retryShown);
    }

    void consentIsAskedOnceBeforeTheFirstStart()
    {
        ScriptedVoiceScreenSession session;
        VoiceConversationView view(&session, nullptr, QStringLiteral("t1"));
        view.startButton()->click();
        QVERIFY(view.alerts()->showDuplexConsent());
        QVERIFY(session.calls.isEmpty());
        view.alerts()->cancelDuplexConsent();
        QVERIFY(session.calls.isEmpty());
        view.startButton()->click();
        QVERIFY(view.alerts()->showDuplexConsent());
        view.alerts()->enableDuplex();
        QCOMPARE(session.calls, QStringList{QStringLiteral("start:t1")});
        QVERIFY(ChatVoiceAlerts::duplexConsentGranted());
        view.startButton()->click();
        QCOMPARE(session.calls.size(), 2);
        QVERIFY(!view.alerts()->showDuplexConsent());
    }

    void theDictationAlertShowsTheSessionsText()
    {
        ScriptedVoiceScreenSession session;
        VoiceConversationView view(&session, nullptr, QStringLiteral("t1"));
        session.alert = QStringLiteral("Speech recognition is off.");
        emit session.blockingSetupAlertChanged();
        QVERIFY(view.alerts()->showDictationRequiredAlert());
        QCOMPARE(view.alerts()->dictationAlertText(), QStringLiteral("Speech recognition is off."));
        view.alerts()->acknowledgeDictationAlert();
        QCOMPARE(session.calls, QStringList{QStringLiteral("dismiss")});
        QVERIFY(!view.alerts()->showDictationRequiredAlert());
        session.alert = QStringLiteral("Speech recognition is off.");
        emit session.blockingSetupAlertChanged();
        QVERIFY(view.alerts()->showDictationRequiredAlert());
    }

    void transcriptSections()
    {
        ScriptedVoiceScreenSession session;
        VoiceConversationView view(&session, nullptr, QStringLiteral("t1"));
        QVERIFY(view.placeholder()->isVisibleTo(&view));
        QVERIFY(!view.partialText()->isVisibleTo(&view));
        session.final = QStringLiteral("turn on the lights");
        emit session.detailsChanged();
        QVERIFY(!view.placeholder()->isVisibleTo(&view));
        QVERIFY(!view.partialText()->isVisibleTo(&view));
        QVERIFY(view.finalText()->isVisibleTo(&view));
        QCOMPARE(view.finalText()->text(), QStringLiteral("turn on the lights"));
        session.partial = QStringLiteral("and the");
        emit session.detailsChanged();
        QVERIFY(view.partialText()->isVisibleTo(&view));
        QVERIFY(!view.statusLabel()->isVisibleTo(&view));
        session.status = QStringLiteral("Listening");
        emit session.detailsChanged();
        QVERIFY(view.statusLabel()->isVisibleTo(&view));
    }

    void actionsReachTheSession()
    {
        ScriptedVoiceScreenSession session;
        VoiceConversationView view(&session, nullptr, QStringLiteral("t1"));
        session.publish(VoiceSessionState::error, false);
        view.retryButton()->click();
        session.publish(VoiceSessionState::listening, true);
        view.interruptButton()->click();
        view.stopButton()->click();
        view.panicButton()->click();
        view.muteSwitch()->click();
        QCOMPARE(session.calls, (QStringList{"restart:t1", "interrupt", "stop", "panic", "mute:1"}));
        QVERIFY(!view.diagnosticsNote()->isVisibleTo(&view));
        view.copyDiagnosticsButton()->click();
        QVERIFY(view.diagnosticsNote()->isVisibleTo(&view));
        session.micLevel = 0.42;
        emit session.levelChanged();
        QCOMPARE(view.levelBar()->value(), 420);
        view.setThreadID(QStringLiteral("t1"));
        QCOMPARE(session.calls.last(), QStringLiteral("mute:1"));
        view.setThreadID(QStringLiteral("t2"));
        QCOMPARE(session.calls.last(), QStringLiteral("stop"));
    }

    void narrowScreensPutPanicStopOnItsOwnRow()
    {
        ScriptedVoiceScreenSession session;
        VoiceConversationView view(&session, nullptr, QStringLiteral("t1"));
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.controlsInOneRow());
        view.resize(300, 600);
        QTRY_VERIFY(!view.controlsInOneRow());
        QTRY_VERIFY(view.panicButton()->geometry().top() > view.startButton()->geometry().bottom());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        ApplicationPalette::apply(appearance.look(), ThemeLookup::currentTheme().accent.base);
        ScriptedVoiceScreenSession session;
        session.state = VoiceSessionState::speaking;
        session.active = true;
        session.status = QStringLiteral("Agent speaking\u2026 (say something to interrupt)");
        session.partial = QStringLiteral("and what about tomorrow");
        session.final = QStringLiteral("What is the weather like today?");
        session.micLevel = 0.35;
        session.diagnostics = true;
        VoiceConversationView view(&session, nullptr, QStringLiteral("t1"));
        view.setAutoFillBackground(true);
        view.resize(640, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("voice-screen-") + appearance.suffix())));
        session.publish(VoiceSessionState::degraded, false);
        session.status = QStringLiteral("Voice stream disconnected. Restart hands-free voice.");
        session.partial.clear();
        session.final.clear();
        emit session.detailsChanged();
        view.resize(380, 560);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("voice-screen-degraded-") + appearance.suffix())));
        ApplicationPalette::restore();
    }
};

KAVO_TEST(TestVoiceConversationView)
#include "TestVoiceConversationView.moc"
