#include "webview/LiveViewWebView.h"

#include "platform/Log.h"
#include "window/LiveViewPage.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

KAVO_LOGGING_CATEGORY(lcLiveView, "LiveView")

namespace {

// How long a full load waits for the cookie store to confirm the session cookie.
constexpr int liveViewCookieWaitMs = 2000;

// Navigation stays on the backend's own origin; pages never open windows.
class LiveViewWebPage : public QWebEnginePage
{
public:
    LiveViewWebPage(QUrl baseURL, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_baseURL(std::move(baseURL))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // A refused link is not opened anywhere else.
        return LiveViewPage::allowsNavigation(url, m_baseURL);
    }

private:
    QUrl m_baseURL;
};

QWebEngineScript liveViewDocumentStartScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

void LiveViewScriptBridge::postMessage(const QString& name, const QJsonValue& body)
{
    emit messageReceived(name, body);
}

LiveViewWebView::LiveViewWebView(const Setup& setup, QWidget* parent)
    : LiveViewWebContent(parent)
    , m_setup(setup)
{
    setObjectName(QStringLiteral("LiveViewWebView"));
    // No storage name: an off-the-record profile, so cookies and cache stay in memory.
    m_profile = new QWebEngineProfile(this);
    m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_page = new LiveViewWebPage(m_setup.baseURL, m_profile, nullptr);

    m_bridge = new LiveViewScriptBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("kavoLiveView"), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    connect(m_bridge, &LiveViewScriptBridge::messageReceived, this, &LiveViewWebView::handleScriptMessage);

    m_page->scripts().insert(liveViewDocumentStartScript(QStringLiteral("kavo-message-handlers"), messageShimScript()));
    const QString stylesheet = LiveViewPage::bundledStylesheet();
    if (!stylesheet.isEmpty())
        m_page->scripts().insert(liveViewDocumentStartScript(QStringLiteral("kavo-motion"),
                                                             whenDocumentExists(LiveViewPage::styleScript(stylesheet))));

    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_view);

    m_cookieWait = new QTimer(this);
    m_cookieWait->setSingleShot(true);
    m_cookieWait->setInterval(liveViewCookieWaitMs);
    connect(m_cookieWait, &QTimer::timeout, this, [this] { loadPage(m_pendingLoadThreadID); });
    connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        if (m_cookieWait->isActive() && cookie.name() == QByteArrayLiteral("kavo_auth")) {
            m_cookieWait->stop();
            loadPage(m_pendingLoadThreadID);
        }
    });

    m_currentThreadID = m_setup.threadID;
    setAuthCookieAndLoad(m_setup.threadID);
}

LiveViewWebView::~LiveViewWebView()
{
    // The page must go before the profile it was made with.
    m_view->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

void LiveViewWebView::install()
{
    LiveViewWebContent::setFactory(factory());
}

LiveViewWebContent::Factory LiveViewWebView::factory()
{
    return [](const Setup& setup, QWidget* parent) -> LiveViewWebContent* { return new LiveViewWebView(setup, parent); };
}

void LiveViewWebView::setThreadID(const QString& threadID)
{
    if (threadID == m_currentThreadID)
        return;
    m_currentThreadID = threadID;
    switchThread(threadID);
}

void LiveViewWebView::setAuthCookieAndLoad(const QString& threadID)
{
    ++m_fullLoads;
    m_pendingLoadThreadID = threadID;
    if (m_setup.authToken.isEmpty() || !m_setup.baseURL.isValid()) {
        loadPage(threadID);
        return;
    }
    // Set again before every full load, with the token of now; the page loads once the store
    // has it (or after a short wait, so a silent store never leaves the view empty).
    QNetworkCookie cookie = LiveViewPage::authCookie(m_setup.baseURL, m_setup.authToken);
    cookie.setDomain(QString()); // a host-only cookie: the store binds it to the origin below
    QUrl origin = m_setup.baseURL;
    origin.setPath(QStringLiteral("/"));
    origin.setQuery(QString());
    m_cookieWait->start();
    m_profile->cookieStore()->setCookie(cookie, origin);
}

void LiveViewWebView::loadPage(const QString& threadID)
{
    const std::optional<QUrl> url = LiveViewPage::pageURL(m_setup.baseURL, threadID);
    if (!url)
        return;
    emit fullLoadStarted(*url);
    m_page->load(*url);
}

void LiveViewWebView::switchThread(const QString& threadID)
{
    const std::optional<QString> script = LiveViewPage::switchThreadScript(threadID);
    if (!script) {
        qCDebug(lcLiveView) << "switchThread: could not encode thread_id; reloading page";
        setAuthCookieAndLoad(threadID);
        return;
    }
    QPointer<LiveViewWebView> self(this);
    m_page->runJavaScript(guardedScript(*script), [self, threadID](const QVariant& result) {
        if (!self || (result.typeId() == QMetaType::Bool && result.toBool()))
            return;
        const QString error = result.toString().isEmpty() ? QStringLiteral("no result") : result.toString();
        qCDebug(lcLiveView, "switchThread JS failed, reloading page: %s", qUtf8Printable(error));
        self->setAuthCookieAndLoad(threadID);
    });
}

void LiveViewWebView::handleScriptMessage(const QString& name, const QJsonValue& body)
{
    // "saveImageFromLiveView" is registered so the page may post it; it does nothing.
    if (name != QLatin1String("showImageInWindow"))
        return;
    const std::optional<ImageViewerContent> image =
        body.isObject() ? LiveViewPage::imageFromMessage(body.toObject()) : std::nullopt;
    if (!image) {
        qCDebug(lcLiveView) << "showImageInWindow: dropped message (missing or invalid dataUrl)";
        emit imageMessageDropped();
        return;
    }
    QPointer<LiveViewWebView> self(this);
    QTimer::singleShot(0, this, [self, content = *image] {
        if (self && self->m_setup.showImage)
            self->m_setup.showImage(content);
    });
}

QString LiveViewWebView::messageShimScript()
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString channel = channelScript.open(QIODevice::ReadOnly) ? QString::fromUtf8(channelScript.readAll()) : QString();
    const QStringList lines{
        QStringLiteral("(function() {"),
        QStringLiteral("  var bridge = null, queue = [];"),
        QStringLiteral("  function send(name, body) { if (bridge) bridge.postMessage(name, body); else queue.push([name, body]); }"),
        QStringLiteral("  function handler(name) { return { postMessage: function(body) { send(name, body); } }; }"),
        QStringLiteral("  window.webkit = window.webkit || {};"),
        QStringLiteral("  window.webkit.messageHandlers = { showImageInWindow: handler('showImageInWindow'),"),
        QStringLiteral("                                    saveImageFromLiveView: handler('saveImageFromLiveView') };"),
        QStringLiteral("  if (typeof QWebChannel === 'undefined' || !window.qt || !qt.webChannelTransport) return;"),
        QStringLiteral("  new QWebChannel(qt.webChannelTransport, function(channel) {"),
        QStringLiteral("    bridge = channel.objects.kavoLiveView;"),
        QStringLiteral("    queue.splice(0).forEach(function(m) { bridge.postMessage(m[0], m[1]); });"),
        QStringLiteral("  });"),
        QStringLiteral("})();"),
    };
    return channel + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString LiveViewWebView::whenDocumentExists(const QString& script)
{
    // At document creation the engine has no root element yet: the script runs as soon as the
    // parser adds it, still before the first layout.
    return QStringLiteral("(function() {\n"
                          "  function apply() {\n")
           + script
           + QStringLiteral("\n  }\n"
                            "  if (document.documentElement) { apply(); return; }\n"
                            "  new MutationObserver(function(records, observer) {\n"
                            "    if (!document.documentElement) return;\n"
                            "    observer.disconnect();\n"
                            "    apply();\n"
                            "  }).observe(document, { childList: true });\n"
                            "})();");
}

QString LiveViewWebView::guardedScript(const QString& script)
{
    return QStringLiteral("(function() { try { ") + script
           + QStringLiteral(" return true; } catch (e) { return String((e && e.message) || e || 'error'); } })()");
}
