#include "app/PythonBackend.h"
#include "chat/composer/ChatInputBar.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/ThemeLookup.h"
#include "journeys/JourneyHarness.h"
#include "window/KavoApp.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Quit from the menu and start again in the same home: the conversations, their order, folder,
// trash and messages, the look and the window are as they were, and no first-run screen returns.
// A second launch hands over to the running Kavo of its own configuration only.
class TestJourneyRestart : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    // Sends `text` in a new conversation and waits for its reply and its row.
    void startConversation(const QString& text)
    {
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("New conversation"))));
        QTRY_VERIFY(m_journey->bubbleTexts().isEmpty());
        JOURNEY_DO(m_journey->sendAndAwaitReply(text));
        QCOMPARE(m_journey->bubbleTexts().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::listedConversations().contains(text), 10000);
    }

    static QProcess* launchKavo(const QProcessEnvironment& environment)
    {
        auto* kavo = new QProcess;
        kavo->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../kavo"));
        kavo->setProcessEnvironment(environment);
        kavo->setProcessChannelMode(QProcess::SeparateChannels);
        kavo->start();
        return kavo;
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyRestart"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
    }

    void makeThingsInTheFirstRun()
    {
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Plan the garden")));
        JOURNEY_DO(startConversation(QStringLiteral("Old idea")));
        JOURNEY_DO(startConversation(QStringLiteral("Fix the bike")));
        QTRY_COMPARE(JourneyHarness::listedConversations().size(), 3);

        JOURNEY_DO(JourneyHarness::chooseOnRow(QStringLiteral("Plan the garden"), {QStringLiteral("Rename")}));
        QPointer<SidebarRenameField> field;
        QTRY_VERIFY((field = JourneyHarness::visible<SidebarRenameField>().value(0)));
        field->selectAll();
        JOURNEY_DO(JourneyHarness::type(field, QStringLiteral("Garden plans")));
        QVERIFY2(field, "the rename field went away");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(JourneyHarness::listedConversations().contains(QStringLiteral("Garden plans")));
        JOURNEY_DO(JourneyHarness::chooseOnRow(QStringLiteral("Old idea"), {QStringLiteral("Move to Trash")}));
        JOURNEY_DO(JourneyHarness::answerDialog(QStringLiteral("Move to Trash")));
        QTRY_VERIFY(JourneyHarness::trashedConversations().contains(QStringLiteral("Old idea")));

        // The dark look, chosen in Settings.
        QWidget* settings = nullptr;
        JOURNEY_DO(settings = m_journey->chooseInGeneralSettings(QStringLiteral("Dark")));
        QTRY_VERIFY(m_journey->app()->themeController()->appearance() == KavoAppearance::Dark);
        settings->close();
        m_journey->mainWindow()->resize(1300, 900);
        QTRY_COMPARE(m_journey->mainWindow()->size(), QSize(1300, 900));
        // Pinned, the oldest conversation leads the list of the next start.
        JOURNEY_DO(JourneyHarness::chooseOnRow(QStringLiteral("Garden plans"), {QStringLiteral("Pin")}));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::isPinned(QStringLiteral("Garden plans")), 5000);
        JOURNEY_STEP(*m_journey, "first-run");
    }

    void secondLaunchHandsOverOnlyToItsOwnConfiguration()
    {
        QProcessEnvironment same = QProcessEnvironment::systemEnvironment();
        same.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        std::unique_ptr<QProcess> handing(launchKavo(same));
        QVERIFY2(handing->waitForFinished(20000), "a second launch in the same home did not hand over");
        QCOMPARE(handing->exitCode(), 0);
        const QStringList said = QString::fromUtf8(handing->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(said.size() == 1, qPrintable(QStringLiteral("a hand-over says one line; said: ") + said.join(" | ")));

        // Another home is another configuration: that launch runs on its own.
        QTemporaryDir otherHome;
        QProcessEnvironment other = same;
        other.insert(QStringLiteral("HOME"), otherHome.path());
        other.insert(QStringLiteral("XDG_CONFIG_HOME"), otherHome.path() + QStringLiteral("/.config"));
        other.insert(QStringLiteral("XDG_DATA_HOME"), otherHome.path() + QStringLiteral("/.local/share"));
        other.insert(QStringLiteral("XDG_STATE_HOME"), otherHome.path() + QStringLiteral("/.local/state"));
        other.insert(QStringLiteral("XDG_CACHE_HOME"), otherHome.path() + QStringLiteral("/.cache"));
        std::unique_ptr<QProcess> own(launchKavo(other));
        QVERIFY(own->waitForStarted(10000));
        const bool ranOnItsOwn = !own->waitForFinished(3000);
        own->terminate();
        if (!own->waitForFinished(5000)) {
            own->kill();
            own->waitForFinished(5000);
        }
        QVERIFY2(ranOnItsOwn, "a launch with another home handed over to this one");
        JOURNEY_STEP(*m_journey, "second-launch");
    }

    void quitFromTheMenu()
    {
        JOURNEY_DO(m_journey->quitFromMenu());
        QVERIFY(!m_journey->app());
        JOURNEY_STEP(*m_journey, "quit");
    }

    void everythingIsThereAfterStartingAgain()
    {
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find(QStringLiteral("ContentView")), 20000);
        QVERIFY(!JourneyHarness::find(QStringLiteral("EULAAcceptanceView")));
        QVERIFY(!JourneyHarness::find(QStringLiteral("SetupWizardView")));
        QVERIFY(!JourneyHarness::find(QStringLiteral("OnboardingView")));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::listedConversations().size() == 2, 20000);
        QStringList listed = JourneyHarness::listedConversations();
        const QStringList inOrder = listed;
        listed.sort();
        QCOMPARE(listed, (QStringList{"Fix the bike", "Garden plans"}));
        QCOMPARE(JourneyHarness::trashedConversations(), QStringList{"Old idea"});
        QVERIFY(m_journey->app()->themeController()->appearance() == KavoAppearance::Dark);
        QCOMPARE(m_journey->mainWindow()->size(), QSize(1300, 900));
        JOURNEY_DO(JourneyHarness::clickRow(QStringLiteral("Garden plans")));
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->bubbleTexts().size() == 2, 10000);
        QCOMPARE(m_journey->bubbleTexts().first(), QStringLiteral("Plan the garden"));
        QVERIFY(m_journey->bubbleTexts().last().contains(QStringLiteral("for: Plan the garden")));
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("And the hedge")));
        // The window's layout reached the composer built after it: its ring is the accent's.
        const QList<ChatInputBar*> bars = m_journey->mainWindow()->findChildren<ChatInputBar*>();
        QVERIFY(!bars.isEmpty());
        for (const ChatInputBar* bar : bars) {
            if (bar->isVisible())
                QCOMPARE(bar->focusColor().rgb(), ThemeLookup::currentTheme().accent.base.rgb());
        }
        QCOMPARE(inOrder, (QStringList{"Garden plans", "Fix the bike"})); // the pinned one first
        QVERIFY(JourneyHarness::isPinned(QStringLiteral("Garden plans")));
        JOURNEY_STEP(*m_journey, "second-run");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyRestart)
#include "TestJourneyRestart.moc"
