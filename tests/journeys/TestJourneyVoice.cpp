#include "app/PreferencesViewModel.h"
#include "journeys/JourneyHarness.h"
#include "window/KavoApp.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

// The voice workspace on a machine with no microphone: a session that cannot start says so and
// offers Retry Session; a look at Settings → Audio leaves the workspace as it was.
class TestJourneyVoice : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    static QWidget* voiceView() { return JourneyHarness::find(QStringLiteral("voiceConversationWorkspaceView")); }
    // What the voice screen tells the user: its labels' texts, top to bottom.
    static QStringList voiceTexts()
    {
        QStringList texts;
        if (QWidget* view = voiceView()) {
            for (QLabel* label : JourneyHarness::visible<QLabel>(view)) {
                if (!label->text().isEmpty())
                    texts << label->text();
            }
        }
        return texts;
    }
    static QAbstractButton* retry() { return JourneyHarness::button(QStringLiteral("Retry Session"), voiceView()); }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyVoice"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
    }

    void noMicrophoneShowsTheFailureAndRetry()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(m_journey->modeRailEntry(QStringLiteral("Voice")), "no Voice in the mode rail", 10000);
        JOURNEY_DO(JourneyHarness::click(m_journey->modeRailEntry(QStringLiteral("Voice"))));
        QTRY_VERIFY_WITH_TIMEOUT(voiceView(), 10000);
        QAbstractButton* start = JourneyHarness::button(QStringLiteral("Start Session"), voiceView());
        QVERIFY(start);
        QTRY_VERIFY(start->isEnabled());
        m_journey->snap("voice-workspace");
        JOURNEY_DO(JourneyHarness::click(start));
        // Hands-free voice asks once before the microphone opens.
        JOURNEY_DO(JourneyHarness::answerDialog(QStringLiteral("Enable")));
        QTRY_VERIFY2_WITH_TIMEOUT(retry(), qPrintable(voiceTexts().join(QStringLiteral(" | "))), 15000);
        QVERIFY2(voiceTexts().contains(QStringLiteral("Microphone off")), qPrintable(voiceTexts().join(QStringLiteral(" | "))));
        QVERIFY(JourneyHarness::button(QStringLiteral("Start Session"), voiceView())->isEnabled());
        m_journey->snap("no-microphone");
        // Retry tries again and lands on the same failure, still offering Retry.
        JOURNEY_DO(JourneyHarness::click(retry()));
        QTRY_VERIFY_WITH_TIMEOUT(retry(), 15000);
        JOURNEY_STEP(*m_journey, "no-microphone");
    }

    void audioSettingsLeaveTheWorkspaceAsItWas()
    {
        const QStringList before = voiceTexts();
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

        QVERIFY2(m_journey->modeRailEntry(QStringLiteral("Voice")), "the Voice rail entry went away");
        QVERIFY(voiceView());
        QCOMPARE(voiceTexts(), before);
        QVERIFY(retry());
        JOURNEY_STEP(*m_journey, "after-audio-settings");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyVoice)
#include "TestJourneyVoice.moc"
