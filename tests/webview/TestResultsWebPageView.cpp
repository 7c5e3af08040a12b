#include "app/DisplayWindowItem.h"
#include "results/ResultsRenderView.h"
#include "results/ResultsWebPolicy.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "WebEngineTestSwitches.h"
#include "support/ThemedRender.h"
#include "text/MessageLinkOpener.h"
#include "webview/ResultsWebPageView.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace {

QString resultsPageText(QWebEnginePage* page)
{
    std::optional<QString> text;
    page->toPlainText([&text](const QString& value) { text = value; });
    if (!QTest::qWaitFor([&text] { return text.has_value(); }, 20000))
        return QStringLiteral("<no answer>");
    return *text;
}

QString resultsPageScript(QWebEnginePage* page, const QString& script)
{
    std::optional<QString> result;
    page->runJavaScript(script, [&result](const QVariant& value) { result = value.toString(); });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000))
        return QStringLiteral("<no answer>");
    return *result;
}

} // namespace

// The Results web previews in the web engine: inline pages of any size that run no script,
// links that leave for the browser, backend "/files/" pages with the token, and video embeds
// that never open windows.
class TestResultsWebPageView : public QObject
{
    Q_OBJECT
    StandinBackend m_backend;
    QList<QUrl> m_opened;

private slots:
    void initTestCase()
    {
        startWebEngineWithoutSandbox();
        ResultsWebPageView::install();
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        MessageLinkOpener::setOpenHandlerForTesting([this](const QUrl& url) { m_opened << url; });
    }

    void cleanupTestCase()
    {
        ResultsWebContent::setFactory({});
        MessageLinkOpener::setOpenHandlerForTesting({});
        m_backend.stop();
    }

    void init() { m_opened.clear(); }

    void inlinePagesOfAnySizeRunNoScript()
    {
        ResultsWebContent::Setup setup;
        setup.kind = ResultsWebContent::Kind::inlineHTML;
        // Past the 2 MB that a page handed over as a data URL may have.
        QString body;
        for (int i = 0; i < 40000; ++i)
            body += QStringLiteral("<p>A line of the long report, number %1, with some words.</p>").arg(i);
        setup.html = QStringLiteral("<script>document.title='ran'</script><p>start</p>") + body
            + QStringLiteral("<p>end</p>");
        QVERIFY(setup.html.toUtf8().size() > 2 * 1024 * 1024);
        ResultsWebPageView view(setup);
        view.resize(400, 300);
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.show();
        QVERIFY(loaded.wait(60000));
        QCOMPARE(loaded.first().first().toBool(), true);
        const QString text = resultsPageText(view.page());
        QVERIFY(text.startsWith(QStringLiteral("start")));
        QVERIFY(text.endsWith(QStringLiteral("end")));
        QVERIFY(view.page()->title() != QStringLiteral("ran"));

        // A clicked web link leaves the preview for the browser; another scheme stays inside.
        QVERIFY(!view.page()->decideNavigation(QUrl(QStringLiteral("https://example.com/a")),
                                               QWebEnginePage::NavigationTypeLinkClicked, true));
        QTRY_COMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
        QVERIFY(view.page()->decideNavigation(QUrl(QStringLiteral("kavo-preview:page#x")),
                                              QWebEnginePage::NavigationTypeLinkClicked, true));
        // Every update shows the content again.
        view.update(setup);
        QCOMPARE(view.loadCount(), 2);
    }

    void backendFilePagesCarryTheToken()
    {
        const QString folder = QDir::homePath() + QStringLiteral("/Documents/Kavo");
        QDir().mkpath(folder);
        QFile page(folder + QStringLiteral("/report.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<h1>Quarterly report</h1><script>document.title='ran'</script>");
        page.close();

        ResultsWebContent::Setup setup;
        setup.kind = ResultsWebContent::Kind::fileHTML;
        setup.url = m_backend.baseUrl().resolved(QUrl(QStringLiteral("/files/report.html")));
        setup.authToken = m_backend.token();
        setup.backendOrigin = m_backend.baseUrl();
        ResultsWebPageView view(setup);
        view.resize(400, 300);
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.show();
        QVERIFY(loaded.wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(resultsPageText(view.page()), QStringLiteral("Quarterly report"), 20000);
        QVERIFY(view.page()->title() != QStringLiteral("ran"));
        // Only backend HTML files may be shown; nothing else opens.
        QVERIFY(!view.page()->decideNavigation(QUrl(QStringLiteral("https://example.com/")),
                                               QWebEnginePage::NavigationTypeLinkClicked, true));
        QTest::qWait(50);
        QVERIFY(m_opened.isEmpty());
        view.update(setup);
        QCOMPARE(view.loadCount(), 1); // the same address is not loaded again

        // Outside the rule: the blocked page.
        setup.url = QUrl(QStringLiteral("https://example.com/files/report.html"));
        ResultsWebPageView blocked(setup);
        QSignalSpy blockedLoaded(blocked.page(), &QWebEnginePage::loadFinished);
        blocked.show();
        QVERIFY(blockedLoaded.wait(30000));
        QCOMPARE(resultsPageText(blocked.page()), QStringLiteral("Blocked preview URL."));
    }

    void embedsLoadOnTheirOwnPageAndOpenNoWindows()
    {
        ResultsWebContent::Setup setup;
        setup.kind = ResultsWebContent::Kind::webEmbed;
        setup.url = QUrl(QStringLiteral("https://www.youtube-nocookie.com/embed/abc?start=5&autoplay=1"));
        ResultsWebPageView view(setup);
        view.resize(400, 300);
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(view.page()->url().host(), QStringLiteral("localhost"));
        QCOMPARE(resultsPageScript(view.page(), QStringLiteral("document.querySelector('iframe').getAttribute('src')")),
                 setup.url.toString(QUrl::FullyEncoded));
        resultsPageScript(view.page(), QStringLiteral("window.open('https://example.com/watch'); 'done'"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/watch"))}, 20000);
        view.update(setup);
        QCOMPARE(view.loadCount(), 1);

        setup.url = QUrl(QStringLiteral("http://www.youtube-nocookie.com/embed/abc"));
        ResultsWebPageView refused(setup);
        QCOMPARE(refused.loadCount(), 0);
    }

    void rendererPlacesTheWebView_data() { addAppearanceRows(); }

    void rendererPlacesTheWebView()
    {
        RowAppearance appearance;
        ResultsRenderView view;
        view.resize(560, 320);
        DisplayWindowItem item;
        item.id = QUuid::createUuid();
        item.contentType = QStringLiteral("html");
        item.title = QStringLiteral("Plan");
        item.inlineHTML = QStringLiteral("<h2 style=\"font-family:sans-serif\">Launch plan</h2>"
                                         "<p style=\"font-family:sans-serif\">Ship the beta to <b>ten</b> teams.</p>");
        view.setItem(item);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.shownViewName(), QStringLiteral("ResultsRenderWeb"));
        auto* page = view.findChild<ResultsWebPageView*>();
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(resultsPageText(page->page()).contains(QStringLiteral("Launch plan")), true, 30000);
        QTest::qWait(300);
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-render-html-") + appearance.suffix())));
    }
};

KAVO_TEST(TestResultsWebPageView)
#include "TestResultsWebPageView.moc"
