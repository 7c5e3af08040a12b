#include "activity/SubagentTracker.h"
#include "results/ResultsWebContent.h"
#include "support/TestRegistry.h"
#include "window/LiveViewPanel.h"
#include "window/WebViewPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Where the web engine cannot be had, the web views give way to a message and nothing else
// stops: a missing plug-in, and a start as root with the engine's sandbox on (which would end
// the whole process if the engine started).
class TestWebViewPluginAbsent : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        WebViewPlugin::resetForTesting();
        m_sandboxSwitch = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        m_hadSandboxSwitch = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
        m_engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }

    void cleanup()
    {
        WebViewPlugin::resetForTesting();
        if (m_hadSandboxSwitch)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", m_sandboxSwitch);
        if (!m_engineFlags.isEmpty())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", m_engineFlags);
    }

    void startBlocker_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("a user") << false << QStringList() << QStringList() << false;
        QTest::newRow("root") << true << QStringList() << QStringList{QStringLiteral("kavo")} << true;
        QTest::newRow("root, sandbox switched off (even empty)")
            << true << QStringList{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=")} << QStringList() << false;
        QTest::newRow("root, engine flag")
            << true << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox")} << QStringList()
            << false;
        QTest::newRow("root, a flag that only starts alike")
            << true << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandboxing")} << QStringList() << true;
        QTest::newRow("root, engine argument")
            << true << QStringList()
            << QStringList{QStringLiteral("kavo"), QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox")} << false;
        QTest::newRow("root, the switch not for the engine")
            << true << QStringList() << QStringList{QStringLiteral("kavo"), QStringLiteral("--no-sandbox")} << true;
    }

    void startBlocker()
    {
        QFETCH(bool, root);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, blocked);
        QProcessEnvironment env;
        for (const QString& entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        const std::optional<QString> blocker = WebViewPlugin::startBlocker(root, env, arguments);
        QCOMPARE(blocker.has_value(), blocked);
        if (blocker)
            QCOMPARE(*blocker, WebViewPlugin::cannotStartAsRootText());
    }

    void aMissingPlugInLeavesAMessage()
    {
        QTemporaryDir empty;
        WebViewPlugin::setSearchFoldersForTesting({empty.path()});
        WebViewPlugin::setRunsAsRootForTesting(false);
        WebViewPlugin::installOnDemand();
        QCOMPARE(panelText(), WebViewPlugin::notInstalledText());
        QVERIFY(!ResultsWebContent::create({}, nullptr));
        QCOMPARE(ResultsWebContent::unavailableText(), WebViewPlugin::notInstalledText());
    }

    void rootWithTheSandboxOnNeverStartsTheEngine()
    {
        // The plug-in of this build is there; the engine is still not started.
        WebViewPlugin::setSearchFoldersForTesting({QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(".."))});
        WebViewPlugin::setRunsAsRootForTesting(true);
        WebViewPlugin::installOnDemand();
        QCOMPARE(panelText(), WebViewPlugin::cannotStartAsRootText());
        QVERIFY(!ResultsWebContent::create({}, nullptr));
        QCOMPARE(ResultsWebContent::unavailableText(), WebViewPlugin::cannotStartAsRootText());
        // Asked again, the outcome stands and the panel says the same.
        QCOMPARE(WebViewPlugin::load(), WebViewPlugin::cannotStartAsRootText());
        QCOMPARE(panelText(), WebViewPlugin::cannotStartAsRootText());
    }

    void withoutTheLoaderThePanelNamesThePage()
    {
        QCOMPARE(panelText(), QStringLiteral("Live View"));
    }

private:
    static QString panelText()
    {
        SubagentTracker tracker;
        LiveViewPanel panel(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("t"), QStringLiteral("thread-1"), {},
                            &tracker);
        if (panel.webContent())
            return QStringLiteral("<a web view>");
        auto* label = panel.findChild<QLabel*>(QStringLiteral("LiveViewPlaceholderTitle"));
        return label ? label->text() : QStringLiteral("<no label>");
    }

    QByteArray m_sandboxSwitch;
    bool m_hadSandboxSwitch = false;
    QByteArray m_engineFlags;
};

KAVO_TEST(TestWebViewPluginAbsent)
#include "TestWebViewPluginAbsent.moc"
