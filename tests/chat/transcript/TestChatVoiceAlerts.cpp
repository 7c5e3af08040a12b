#include "chat/transcript/ChatStripController.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatVoiceAlertPresenter.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestChatVoiceAlerts : public QObject
{
    Q_OBJECT
private slots:
    void dictationDisabledMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("siri and dictation") << "Enable SIRI and DICTATION first" << true;
        QTest::newRow("dictation disabled") << "Dictation is disabled" << true;
        QTest::newRow("turned off") << "dictation turned off" << true;
        QTest::newRow("needs dictation") << "Voice needs Dictation" << true;
        QTest::newRow("dictation alone") << "Dictation failed to start" << false;
        QTest::newRow("siri alone") << "Siri is off" << false;
        QTest::newRow("unrelated") << "Microphone busy" << false;
    }
    void dictationDisabledMessages()
    {
        QFETCH(QString, message);
        QFETCH(bool, disabled);
        QCOMPARE(ChatVoiceAlerts::isDictationDisabledMessage(message), disabled);
    }

    void voiceFailure()
    {
        ChatViewModel model;
        ChatStripController strips(&model, nullptr, nullptr);
        ChatVoiceAlerts alerts(&strips);
        alerts.handleVoiceFailure(QStringLiteral("Microphone busy"));
        QCOMPARE(strips.voiceError(), QStringLiteral("Microphone busy"));
        QVERIFY(!alerts.showDictationRequiredAlert());
        QCOMPARE(strips.connectionStripContent()->text, QStringLiteral("Microphone busy"));

        alerts.handleVoiceFailure(QString());
        QCOMPARE(strips.voiceError(), QStringLiteral("Microphone busy"));

        alerts.handleVoiceFailure(QStringLiteral("Turn on Siri and Dictation"));
        QVERIFY(alerts.showDictationRequiredAlert());
        QCOMPARE(alerts.dictationRequiredMessage(), ChatVoiceAlerts::dictationDefaultText());
        QVERIFY(strips.voiceError().isEmpty());
    }

    void blockingSetupAlert()
    {
        ChatVoiceAlerts alerts(nullptr);
        int cleared = 0;
        int opened = 0;
        ChatVoiceAlerts::SessionHooks hooks;
        hooks.clearBlockingSetupAlert = [&] { ++cleared; };
        hooks.openDictationSettings = [&] { ++opened; };
        alerts.setSessionHooks(hooks);
        alerts.blockingSetupAlertChanged(QString());
        alerts.blockingSetupAlertChanged(std::nullopt);
        QVERIFY(!alerts.showDictationRequiredAlert());
        alerts.blockingSetupAlertChanged(QStringLiteral("Microphone access is off."));
        QVERIFY(alerts.showDictationRequiredAlert());
        QCOMPARE(alerts.dictationAlertText(), QStringLiteral("Microphone access is off."));
        alerts.acknowledgeDictationAlert();
        QCOMPARE(cleared, 1);
        QVERIFY(!alerts.showDictationRequiredAlert());
        alerts.blockingSetupAlertChanged(QStringLiteral("Microphone access is off."));
        alerts.openDictationSettings();
        QCOMPARE(opened, 1);
        QCOMPARE(cleared, 1);
        // The message stays after the alert closed.
        QCOMPARE(alerts.dictationRequiredMessage(), QStringLiteral("Microphone access is off."));
    }

    void consentThroughTheDialog()
    {
        QWidget window;
        window.resize(480, 320);
        window.show();
        ChatVoiceAlerts alerts(nullptr);
        QStringList calls;
        ChatVoiceAlerts::SessionHooks hooks;
        hooks.stopDictation = [&] { calls << QStringLiteral("stopDictation"); };
        hooks.startSession = [&] { calls << QStringLiteral("start"); };
        alerts.setSessionHooks(hooks);
        ChatVoiceAlertPresenter presenter(&alerts, &window);

        // Cancel: no consent, no session, and the next start asks again.
        alerts.requestDuplexStart();
        QVERIFY(presenter.consentAlert());
        QVERIFY(presenter.consentAlert()->informativeText().contains(QStringLiteral("Ctrl+Shift+I")));
        presenter.cancelButton()->click();
        QTRY_VERIFY(!alerts.showDuplexConsent());
        QVERIFY(!ChatVoiceAlerts::duplexConsentGranted());
        QVERIFY(calls.isEmpty());

        alerts.requestDuplexStart();
        QTRY_VERIFY(presenter.consentAlert());
        presenter.enableButton()->click();
        QTRY_VERIFY(!alerts.showDuplexConsent());
        QVERIFY(ChatVoiceAlerts::duplexConsentGranted());
        QCOMPARE(UserDefaults::standard().value(ChatVoiceAlerts::kConsentKey), QVariant(true));
        QCOMPARE(calls, (QStringList{QStringLiteral("stopDictation"), QStringLiteral("start")}));

        // Consent stored: the session starts directly.
        alerts.requestDuplexStart();
        QVERIFY(!alerts.showDuplexConsent());
        QCOMPARE(calls.size(), 3);
    }

    void dictationDialogRenders()
    {
        QWidget window;
        window.resize(520, 360);
        window.show();
        ChatVoiceAlerts alerts(nullptr);
        int cleared = 0;
        ChatVoiceAlerts::SessionHooks hooks;
        hooks.clearBlockingSetupAlert = [&] { ++cleared; };
        alerts.setSessionHooks(hooks);
        ChatVoiceAlertPresenter presenter(&alerts, &window);
        alerts.blockingSetupAlertChanged(QStringLiteral("<b>not bold</b>"));
        QTRY_VERIFY(presenter.dictationAlert() && presenter.dictationAlert()->isVisible());
        QCOMPARE(presenter.dictationAlert()->text(), QStringLiteral("Dictation required"));
        QCOMPARE(presenter.dictationAlert()->informativeText(), QStringLiteral("<b>not bold</b>"));
        QVERIFY(presenter.dictationAlert()->grab().save(QStringLiteral("/tmp/strips-dictation-alert.png")));
        presenter.dictationOkButton()->click();
        QTRY_COMPARE(cleared, 1);
        QTRY_VERIFY(!presenter.dictationAlert());
    }
};

KAVO_TEST(TestChatVoiceAlerts)
#include "TestChatVoiceAlerts.moc"
