#include "activity/SubagentTracker.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "WebEngineTestSwitches.h"
#include "webview/LiveViewWebView.h"
#include "window/LiveViewPanel.h"
#include "window/LiveViewWebContent.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace {

QString liveViewRunScript(QWebEnginePage* page, const QString& script)
{
    std::optional<QString> result;
    page->runJavaScript(script, [&result](const QVariant& value) { result = value.toString(); });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000))
        return QStringLiteral("<no answer>");
    return *result;
}

QString liveViewShownThread(QWebEnginePage* page)
{
    return liveViewRunScript(page, QStringLiteral("document.body ? document.body.getAttribute('data-thread-id') : ''"));
}

} // namespace

// The live page in the web engine against the real stand-in: the cookie that authenticates it,
// thread switches by script with a reload only when the page's script fails, image messages
// through the channel shim, and the panel over it.
class TestLiveViewWebView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        startWebEngineWithoutSandbox();
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void cleanupTestCase()
    {
        LiveViewWebContent::setFactory({});
        m_backend.stop();
    }

    void loadsTheThreadAndSwitchesByScript()
    {
        LiveViewWebView view(setup(QStringLiteral("t-live-one")));
        view.resize(480, 360);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(view.page()), QStringLiteral("t-live-one"), 30000);
        QCOMPARE(view.page()->title(), QStringLiteral("Kavo live view")); // the cookie let it in
        QCOMPARE(view.fullLoadCount(), 1);
        // The bundled motion stylesheet is in the page.
        QCOMPARE(liveViewRunScript(view.page(), QStringLiteral("String(document.querySelectorAll('style[data-kavo-motion]').length)")),
                 QStringLiteral("1"));

        // The same id again asks nothing of the page.
        view.setThreadID(QStringLiteral("t-live-one"));
        QCOMPARE(view.fullLoadCount(), 1);

        // Quotes, backslash-free oddities and non-ASCII reach the page's function as one string.
        const QString odd = QStringLiteral("t \"<tw\u00f6>\" 'x'");
        view.setThreadID(odd);
        QCOMPARE(view.currentThreadID(), odd);
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(view.page()), odd, 30000);
        QCOMPARE(view.fullLoadCount(), 1);
        QCOMPARE(QUrlQuery(view.page()->url()).queryItemValue(QStringLiteral("thread_id"), QUrl::FullyDecoded), odd);
    }

    void aFailingSwitchReloadsOnceWithTheNewThread()
    {
        LiveViewWebView view(setup(QStringLiteral("t-live-two")));
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(view.page()), QStringLiteral("t-live-two"), 30000);
        liveViewRunScript(view.page(), QStringLiteral("window.switchThread = function() { throw new Error('broken'); }; 'ok'"));
        QSignalSpy loads(&view, &LiveViewWebView::fullLoadStarted);
        view.setThreadID(QStringLiteral("t-live-three"));
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, 30000);
        QCOMPARE(view.fullLoadCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(view.page()), QStringLiteral("t-live-three"), 30000);
        QCOMPARE(view.page()->title(), QStringLiteral("Kavo live view"));

        // A page without the function keeps its thread and is not reloaded.
        liveViewRunScript(view.page(), QStringLiteral("window.switchThread = undefined; 'ok'"));
        view.setThreadID(QStringLiteral("t-live-four"));
        QTest::qWait(300);
        QCOMPARE(liveViewShownThread(view.page()), QStringLiteral("t-live-three"));
        QCOMPARE(view.fullLoadCount(), 2);
    }

    void imageMessagesReachTheHost()
    {
        std::optional<ImageViewerContent> shown;
        LiveViewWebContent::Setup withImages = setup(QStringLiteral("t-live-images"));
        withImages.showImage = [&shown](const ImageViewerContent& image) { shown = image; };
        LiveViewWebView view(withImages);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(view.page()), QStringLiteral("t-live-images"), 30000);

        // Broken into lines, as some pages send long payloads.
        liveViewRunScript(view.page(), QStringLiteral(
            "window.webkit.messageHandlers.showImageInWindow.postMessage({dataUrl: 'data:image/png;base64,aGVs\\nbG8='}); 'ok'"));
        QTRY_VERIFY_WITH_TIMEOUT(shown.has_value(), 20000);
        QCOMPARE(shown->data(), QByteArray("hello"));

        QSignalSpy dropped(&view, &LiveViewWebView::imageMessageDropped);
        shown.reset();
        liveViewRunScript(view.page(), QStringLiteral(
            "var h = window.webkit.messageHandlers;"
            "h.showImageInWindow.postMessage({dataUrl: 'data:image/svg+xml,<svg/>'});"
            "h.showImageInWindow.postMessage('data:image/png;base64,aGVsbG8=');"
            "h.saveImageFromLiveView.postMessage({dataUrl: 'data:image/png;base64,aGVsbG8='}); 'ok'"));
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 2, 20000);
        QTest::qWait(100);
        QVERIFY(!shown.has_value());
    }

    void outsideLinksAreRefused()
    {
        LiveViewWebView view(setup(QStringLiteral("t-live-links")));
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(view.page()), QStringLiteral("t-live-links"), 30000);
        const QUrl before = view.page()->url();
        liveViewRunScript(view.page(), QStringLiteral("window.location.href = 'http://192.0.2.1/elsewhere'; 'ok'"));
        // A same-origin navigation after it lands, so the refused one had its turn first.
        view.setThreadID(QStringLiteral("t-live-links-2"));
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(view.page()), QStringLiteral("t-live-links-2"), 30000);
        QCOMPARE(view.page()->url().host(), before.host());
        QCOMPARE(view.page()->url().port(), before.port());
    }

    void thePanelHostsTheViewUnderItsBadge()
    {
        LiveViewWebView::install();
        SubagentTracker tracker;
        std::optional<ImageViewerContent> image;
        LiveViewPanel panel(m_backend.baseUrl(), m_backend.token(), QStringLiteral("t-live-panel"),
                            ValueBinding<std::optional<ImageViewerContent>>::to(image), &tracker);
        panel.resize(420, 320);
        panel.show();
        auto* web = qobject_cast<LiveViewWebView*>(panel.webContent());
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(web->page()), QStringLiteral("t-live-panel"), 30000);
        QVERIFY(!panel.isBadgeShown());
        panel.setThreadID(QStringLiteral("t-live-panel-2"));
        QTRY_COMPARE_WITH_TIMEOUT(liveViewShownThread(web->page()), QStringLiteral("t-live-panel-2"), 30000);
        QCOMPARE(web->fullLoadCount(), 1);
        QTest::qWait(200);
        QVERIFY(panel.grab().save(shotPath(QStringLiteral("live-view-panel"))));
        LiveViewWebContent::setFactory({});
    }

private:
    LiveViewWebContent::Setup setup(const QString& threadID) const
    {
        LiveViewWebContent::Setup setup;
        setup.baseURL = m_backend.baseUrl();
        setup.authToken = m_backend.token();
        setup.threadID = threadID;
        return setup;
    }

    StandinBackend m_backend;
};

KAVO_TEST(TestLiveViewWebView)
#include "TestLiveViewWebView.moc"
