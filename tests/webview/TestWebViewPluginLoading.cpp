#include "activity/SubagentTracker.h"
#include "results/ResultsWebContent.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "WebEngineTestSwitches.h"
#include "webview/LiveViewWebView.h"
#include "window/LiveViewPanel.h"
#include "window/WebViewPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

// The web views loaded as the app loads them: the plug-in of this build found beside the
// binaries, its factories making the live view (which shows the backend's page) and the
// Results previews.
class TestWebViewPluginLoading : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;

private slots:
    void initTestCase()
    {
        startWebEngineWithoutSandbox();
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void cleanupTestCase()
    {
        WebViewPlugin::resetForTesting();
        m_backend.stop();
    }

    void thePlugInMakesTheWebViews()
    {
        WebViewPlugin::resetForTesting();
        WebViewPlugin::setSearchFoldersForTesting({QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(".."))});
        WebViewPlugin::installOnDemand();
        SubagentTracker tracker;
        LiveViewPanel panel(m_backend.baseUrl(), m_backend.token(), QStringLiteral("t-plugin"), {}, &tracker);
        QCOMPARE(WebViewPlugin::load(), QString());
        auto* web = qobject_cast<LiveViewWebView*>(panel.webContent());
        QVERIFY(web);
        panel.resize(420, 320);
        panel.show();
        QTRY_COMPARE_WITH_TIMEOUT(web->page()->title(), QStringLiteral("Kavo live view"), 30000);

        ResultsWebContent::Setup setup;
        setup.html = QStringLiteral("<p>preview</p>");
        std::unique_ptr<ResultsWebContent> preview(ResultsWebContent::create(setup, nullptr));
        QVERIFY(preview);
        QCOMPARE(ResultsWebContent::unavailableText(), QString());
    }
};

KAVO_TEST(TestWebViewPluginLoading)
#include "TestWebViewPluginLoading.moc"
