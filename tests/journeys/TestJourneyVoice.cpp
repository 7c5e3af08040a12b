#include "app/PreferencesViewModel.h"
#include "journeys/JourneyHarness.h"
#include "platform/UserDefaults.h"
#include "window/KavoApp.h"
#include "window/VoiceWorkspace.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>

// The voice workspace is parked: with voice conversation mode on, the mode rail offers no Voice
// and the voice screen never comes to the front, also after a look at Settings → Audio. (The voice
// screen itself is tested on its own.)
class TestJourneyVoice : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    static QWidget* voiceView() { return JourneyHarness::find(QStringLiteral("voiceConversationWorkspaceView")); }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyVoice"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
    }

    void theParkedVoiceWorkspaceIsNotOffered()
    {
        // The backend's voice status turns voice conversation mode on.
        QTRY_VERIFY_WITH_TIMEOUT(UserDefaults::standard().boolValue(QString::fromLatin1(VoiceWorkspace::modeKey)), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->modeRailEntry(QStringLiteral("Chat")), 10000);
        QVERIFY2(!m_journey->modeRailEntry(QStringLiteral("Voice")), "Voice in the mode rail");
        QVERIFY(!voiceView());
        JOURNEY_STEP(*m_journey, "voice-parked");
    }

    void audioSettingsLeaveTheWorkspaceAsItWas()
    {
        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("Kavo"), QStringLiteral("Settings…")));
        // The settings window's sidebar lists the panes.
        QListWidget* panes = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find(QStringLiteral("settingsSidebar"))
                                     && (panes = JourneyHarness::visible<QListWidget>(
                                             JourneyHarness::find(QStringLiteral("settingsSidebar"))).value(0)),
                                 10000);
        const QList<QListWidgetItem*> audio = panes->findItems(QStringLiteral("Audio"), Qt::MatchExactly);
        QVERIFY(!audio.isEmpty());
        const QPoint at = panes->visualItemRect(audio.first()).center();
        QTest::mouseClick(panes->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find(QStringLiteral("AudioPrefsPane")), 10000);
        QPointer<QWidget> settings = panes->window();
        // The pane has read the backend's preferences (which once switched the workspace off).
        PreferencesViewModel* preferences = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!preferences)
                preferences = window->findChild<PreferencesViewModel*>();
        }
        QVERIFY2(preferences, "no preferences behind the settings window");
        QTRY_VERIFY_WITH_TIMEOUT(preferences->preferencesLoadToken() > 0, 10000);
        m_journey->snap("audio-settings");
        settings->activateWindow();
        QTRY_VERIFY(settings->isActiveWindow());
        QTest::keyClick(settings->focusWidget() ? settings->focusWidget() : settings.data(), Qt::Key_Escape);
        QTRY_VERIFY2(!settings || !settings->isVisible(), "Escape did not close the settings window");

        QVERIFY2(!m_journey->modeRailEntry(QStringLiteral("Voice")), "Voice in the mode rail");
        QVERIFY(!voiceView());
        QVERIFY(m_journey->modeRailEntry(QStringLiteral("Chat")));
        JOURNEY_STEP(*m_journey, "after-audio-settings");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyVoice)
#include "TestJourneyVoice.moc"
