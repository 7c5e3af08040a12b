#include "app/IntentNotifications.h"
#include "app/SourceTree.h"
#include "platform/Notifications.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/HandoffActivities.h"
#include "support/TestRegistry.h"
#include "window/AppIntents.h"
#include "window/LaunchRequests.h"

#include <QCommandLineParser>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

// The system entry points: intents, the command-line forms that reach the running instance and
// the in-memory activities.
class TestShellIntents : public QObject
{
    Q_OBJECT

    struct Posted
    {
        QString name;
        QVariantMap userInfo;
    };

    QList<Posted> m_posted;
    QObject* m_context = nullptr;

private slots:
    void init()
    {
        m_posted.clear();
        m_context = new QObject(this);
        for (const QString& name : {KavoIntentNotification::openQuickPanelWithPrompt, KavoIntentNotification::quickCaptureFromIntent,
                                    KavoIntentNotification::openActivityPane}) {
            Notifications::addObserver(name, m_context, [this](const Notification& n) {
                m_posted.append({n.name, n.userInfo});
            });
        }
        HandoffActivities::reset();
    }

    void cleanup() { delete m_context; }

    void askKavo_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::newRow("blank") << "  \n " << QVariantMap();
        QTest::newRow("trimmed") << " what is due?\n" << QVariantMap{{"prompt", "what is due?"}};
    }

    void askKavo()
    {
        QFETCH(QString, prompt);
        QFETCH(QVariantMap, userInfo);
        AskKavoIntent{prompt}.perform();
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted.first().name, QStringLiteral("kavo.openQuickPanelWithPrompt"));
        QCOMPARE(m_posted.first().userInfo, userInfo);
    }

    void quickCaptureKeepsFirst4000Characters()
    {
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
        QuickCaptureIntent{QString(3999, 'a') + family + QStringLiteral("tail")}.perform();
        QuickCaptureIntent{QStringLiteral("line\n")}.perform();
        QuickCaptureIntent{QString()}.perform();
        OpenProactiveInboxIntent{}.perform();
        QCOMPARE(m_posted.size(), 4);
        QCOMPARE(m_posted.at(0).userInfo.value("body").toString(), QString(3999, 'a') + family);
        QCOMPARE(m_posted.at(1).userInfo.value("body").toString(), QStringLiteral("line\n"));
        QVERIFY(m_posted.at(2).userInfo.contains("body"));
        QCOMPARE(m_posted.at(3).name, QStringLiteral("kavo.openActivityPane"));
        QVERIFY(m_posted.at(3).userInfo.isEmpty());
    }

    void commandLineForms_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("ask with prompt") << QStringList{"--ask", "plan", "my", "day"} << QStringList{"ask", "plan my day"};
        QTest::newRow("ask alone") << QStringList{"--ask"} << QStringList{"ask", ""};
        QTest::newRow("capture and inbox") << QStringList{"--quick-capture", "milk", "--open-inbox"}
                                           << QStringList{"quick-capture", "milk", "open-inbox", ""};
        QTest::newRow("urls") << QStringList{"kavo://mcp/add?url=x", "--send-text", "hi"}
                              << QStringList{"send-text", "hi", "url", "kavo://mcp/add?url=x"};
    }

    void commandLineForms()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, requests);
        QCommandLineParser parser;
        LaunchRequests::addOptions(parser);
        QVERIFY(parser.parse(QStringList{"kavo"} + arguments));
        QCOMPARE(LaunchRequests::fromCommandLine(parser), requests);
        QCOMPARE(LaunchRequests::accepted(requests), requests);
    }

    void socketTakesOnlyListedForms_data()
    {
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("unknown kind dropped") << QStringList{"run", "rm -rf", "ask", "x"} << QStringList{"ask", "x"};
        QTest::newRow("odd count refused") << QStringList{"ask", "x", "open-inbox"} << QStringList{};
        QTest::newRow("other scheme dropped") << QStringList{"url", "file:///etc/passwd", "url", "https://x", "url", "kavo://mcp/add"}
                                              << QStringList{"url", "kavo://mcp/add"};
        QTest::newRow("inbox takes no value") << QStringList{"open-inbox", "x"} << QStringList{};
        QTest::newRow("oversized text dropped") << QStringList{"quick-capture", QString(300 * 1024, 'a')} << QStringList{};
    }

    void socketTakesOnlyListedForms()
    {
        QFETCH(QStringList, requests);
        QFETCH(QStringList, kept);
        QCOMPARE(LaunchRequests::accepted(requests), kept);
    }

    void argumentsKavoDoesNotOpenAreNamed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("a file") << QStringList{"notes.txt"} << QStringList{"notes.txt"};
        QTest::newRow("a web address") << QStringList{"https://example.org/"} << QStringList{"https://example.org/"};
        QTest::newRow("a kavo link") << QStringList{"kavo://mcp/add?url=x"} << QStringList{};
        QTest::newRow("a mix") << QStringList{"kavo-app://open", "/tmp/a.pdf"} << QStringList{"/tmp/a.pdf"};
        QTest::newRow("a prompt") << QStringList{"--ask", "notes.txt"} << QStringList{};
    }

    void argumentsKavoDoesNotOpenAreNamed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, refused);
        QCommandLineParser parser;
        LaunchRequests::addOptions(parser);
        QVERIFY(parser.parse(QStringList{"kavo"} + arguments));
        QCOMPARE(LaunchRequests::refusedArguments(LaunchRequests::fromCommandLine(parser)), refused);
        QCOMPARE(LaunchRequests::refusalLine(QStringLiteral("notes.txt")),
                 QStringLiteral("Kavo does not open notes.txt: it opens only kavo:// and kavo-app:// links."));
    }

    void quickPanelTakesThePromptAndPublishesItsActivity()
    {
        CompactPanelController controller(static_cast<BackendEndpoint*>(nullptr), nullptr);
        AskKavoIntent{QStringLiteral(" summarize my inbox ")}.perform();
        QTRY_VERIFY(controller.isPanelVisible());
        QTRY_COMPARE(controller.model()->text(), QStringLiteral("summarize my inbox"));
        QVERIFY(!controller.focusTrigger()->pendingPrompt());
        const auto activity = HandoffActivities::current(HandoffActivities::quickPanelType);
        QVERIFY(activity);
        QCOMPARE(activity->title, QStringLiteral("Ask Kavo"));
        QVERIFY(activity->userInfo.isEmpty());
        controller.hidePanel();
    }

    void handoffSlotsKeepOneValidActivityPerType()
    {
        publishQuickPanelHandoff(QStringLiteral("  ") + QString(4001, 'p'));
        const auto first = HandoffActivities::current(HandoffActivities::quickPanelType);
        QCOMPARE(first->userInfo.value("prompt").toString().size(), 4000);
        publishQuickPanelHandoff();
        QVERIFY(!first->valid);
        QVERIFY(HandoffActivities::current(HandoffActivities::quickPanelType)->valid);

        publishThreadHandoff(QStringLiteral(" t-1 "), QStringLiteral("   "));
        const auto thread = HandoffActivities::current(HandoffActivities::threadType);
        QCOMPARE(thread->title, QStringLiteral("Kavo conversation"));
        QCOMPARE(thread->userInfo, (QVariantMap{{"thread_id", "t-1"}}));
        publishThreadHandoff(QStringLiteral(" \n"), QStringLiteral("Other"));
        QCOMPARE(HandoffActivities::current(HandoffActivities::threadType), thread);
        QVERIFY(thread->valid);
        publishThreadHandoff(QStringLiteral("t-2"), QStringLiteral(" Trip "));
        QVERIFY(!thread->valid);
        QCOMPARE(HandoffActivities::current(HandoffActivities::threadType)->title, QStringLiteral("Trip"));
    }

    void desktopEntryIsValid()
    {
        const QString entry = sourceTreePath() + QStringLiteral("/packaging/kavo.desktop");
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const char* line : {"MimeType=x-scheme-handler/kavo;x-scheme-handler/kavo-app;", "Exec=kavo %u", "Name=Ask Kavo",
                                 "Exec=kavo --ask", "Name=Open Kavo Inbox", "Exec=kavo --open-inbox"})
            QVERIFY2(text.contains(QString::fromLatin1(line)), line);
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess process;
        process.start(validator, {entry});
        QVERIFY(process.waitForFinished(10000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardOutput().constData());
    }
};

KAVO_TEST(TestShellIntents)
#include "TestShellIntents.moc"
