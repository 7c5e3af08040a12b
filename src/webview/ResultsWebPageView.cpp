#include "webview/ResultsWebPageView.h"

#include "app/BackendURL.h"
#include "results/ResultsWebPolicy.h"

#include <QBuffer>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

// Serves the one page of a preview at "kavo-preview:page"; everything else is not found.
class ResultsPreviewSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    static QUrl pageURL() { return QUrl(QStringLiteral("%1:page").arg(QLatin1String(ResultsWebPageView::previewScheme))); }
    void setPage(const QString& html) { m_page = html.toUtf8(); }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestUrl() != pageURL()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(m_page);
        body->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
    }

private:
    QByteArray m_page;
};

// Adds the token to requests for the backend's own origin, and to no other.
class ResultsPreviewTokenInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setToken(const QString& token, const std::optional<QUrl>& origin)
    {
        m_token = token.toUtf8();
        m_origin = origin;
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!m_token.isEmpty() && isLocalBackendURL(info.requestUrl(), m_origin))
            info.setHttpHeader(QByteArrayLiteral("X-Auth-Token"), m_token);
    }

private:
    QByteArray m_token;
    std::optional<QUrl> m_origin;
};

namespace {

// Asks for a new window's address, then goes: nothing is ever shown in it.
class ResultsWindowRequestCatcher : public QWebEnginePage
{
public:
    ResultsWindowRequestCatcher(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
    {
        QTimer::singleShot(10000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (!m_handled) {
            m_handled = true;
            if (ResultsWebNavigation::newWindowOpensExternally(url))
                QTimer::singleShot(0, [url] { ResultsWebContent::openExternally(url); });
            deleteLater();
        }
        return false;
    }

private:
    bool m_handled = false;
};

} // namespace

ResultsWebPage::ResultsWebPage(ResultsWebContent::Kind kind, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_kind(kind)
{
}

void ResultsWebPage::loadOwnHTML(const QString& html, const QUrl& baseURL)
{
    m_ownLoad = baseURL;
    setHtml(html, baseURL);
}

void ResultsWebPage::loadOwnPage(const QUrl& url)
{
    m_ownLoad = url;
    load(url);
}

bool ResultsWebPage::decideNavigation(const QUrl& url, NavigationType type, bool isMainFrame)
{
    using Kind = ResultsWebContent::Kind;
    if (isMainFrame && m_ownLoad && type != NavigationTypeLinkClicked
        && (url == *m_ownLoad || url.scheme() == QLatin1String("data"))) {
        // The page this view itself loaded (HTML text arrives as a data URL).
        m_ownLoad.reset();
        return true;
    }
    const bool linkClicked = type == NavigationTypeLinkClicked;
    ResultsWebDecision decision = ResultsWebDecision::cancel;
    switch (m_kind) {
    case Kind::inlineHTML:
    case Kind::committedHTML:
        decision = ResultsWebNavigation::linkPolicy(url, linkClicked);
        break;
    case Kind::fileHTML:
        decision = ResultsWebNavigation::filePolicy(url);
        break;
    case Kind::webEmbed:
        decision = ResultsWebNavigation::embedPolicy(url, linkClicked, isMainFrame);
        break;
    }
    if (decision == ResultsWebDecision::cancelAndOpenExternally) {
        // Answered first; the browser opens on the next turn.
        QTimer::singleShot(0, [url] { ResultsWebContent::openExternally(url); });
        return false;
    }
    return decision == ResultsWebDecision::allow;
}

bool ResultsWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    return decideNavigation(url, type, isMainFrame);
}

QWebEnginePage* ResultsWebPage::createWindow(WebWindowType)
{
    if (m_kind != ResultsWebContent::Kind::webEmbed)
        return nullptr;
    return new ResultsWindowRequestCatcher(profile(), this);
}

ResultsWebPageView::ResultsWebPageView(const Setup& setup, QWidget* parent)
    : ResultsWebContent(parent)
    , m_setup(setup)
{
    setObjectName(QStringLiteral("ResultsWebPageView"));
    // No storage name: an off-the-record profile, so nothing of the page survives the view.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_scheme = new ResultsPreviewSchemeHandler(this);
    m_profile->installUrlSchemeHandler(QByteArray(previewScheme), m_scheme);
    m_interceptor = new ResultsPreviewTokenInterceptor(this);
    m_profile->setUrlRequestInterceptor(m_interceptor);

    QWebEngineSettings* settings = m_profile->settings();
    // An embed's request for a window reaches createWindow, which opens its address in the
    // browser and never shows a window; other previews have no script at all.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, setup.kind == Kind::webEmbed);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // Pages of deliverables and backend files never run script; the embed's player needs it.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, setup.kind == Kind::webEmbed);

    m_page = new ResultsWebPage(setup.kind, m_profile, nullptr);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_view);
    load();
}

ResultsWebPageView::~ResultsWebPageView()
{
    // The page must go before the profile it was made with.
    m_view->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

void ResultsWebPageView::install()
{
    registerPreviewScheme();
    ResultsWebContent::setFactory(factory());
}

void ResultsWebPageView::registerPreviewScheme()
{
    if (!QWebEngineUrlScheme::schemeByName(QByteArray(previewScheme)).name().isEmpty())
        return; // registered already (a test installs twice)
    QWebEngineUrlScheme scheme{QByteArray(previewScheme)};
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ResultsWebContent::Factory ResultsWebPageView::factory()
{
    return [](const Setup& setup, QWidget* parent) -> ResultsWebContent* { return new ResultsWebPageView(setup, parent); };
}

void ResultsWebPageView::update(const Setup& setup)
{
    const Setup previous = m_setup;
    m_setup = setup;
    m_setup.kind = previous.kind; // a view keeps its kind; the host makes a new one for another
    switch (m_setup.kind) {
    case Kind::inlineHTML:
    case Kind::committedHTML:
        load(); // every update shows the content (and re-reads the file) again
        break;
    case Kind::fileHTML:
        if (m_page->url() != m_setup.url)
            load();
        break;
    case Kind::webEmbed:
        if (m_loadedEmbedURL != m_setup.url)
            load();
        break;
    }
}

void ResultsWebPageView::load()
{
    const Load plan = loadFor(m_setup);
    switch (plan.mode) {
    case Load::Mode::nothing:
        return;
    case Load::Mode::page:
        ++m_loads;
        if (m_setup.kind == Kind::webEmbed)
            m_loadedEmbedURL = m_setup.url;
        if (plan.baseURL.isEmpty()) {
            m_scheme->setPage(plan.html);
            m_page->loadOwnPage(ResultsPreviewSchemeHandler::pageURL());
        } else {
            m_page->loadOwnHTML(plan.html, plan.baseURL);
        }
        return;
    case Load::Mode::request:
        ++m_loads;
        m_interceptor->setToken(plan.authToken, m_setup.backendOrigin);
        m_page->load(plan.url);
        return;
    }
}
