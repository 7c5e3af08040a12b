#pragma once

#include "results/ResultsWebContent.h"

#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>

#include <optional>

class QWebEngineProfile;
class QWebEngineView;
class ResultsPreviewSchemeHandler;
class ResultsPreviewTokenInterceptor;

// The page of one Results web preview: applies the preview's navigation rule to every request
// and never opens a window (an embed's request for one opens http(s) in the browser instead).
class ResultsWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    ResultsWebPage(ResultsWebContent::Kind kind, QWebEngineProfile* profile, QObject* parent);

    // Loads HTML text with a base URL (the page's own first load passes the rule).
    void loadOwnHTML(const QString& html, const QUrl& baseURL);
    void loadOwnPage(const QUrl& url);
    // The rule for one request; a refused http(s) link click is opened in the browser.
    bool decideNavigation(const QUrl& url, NavigationType type, bool isMainFrame);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    ResultsWebContent::Kind m_kind;
    std::optional<QUrl> m_ownLoad;
};

// A Results web preview in the web engine: an off-the-record profile of its own per view, no
// JavaScript except in embeds, inline and committed HTML served through a private scheme (so a
// page of any size loads, past the 2 MB of a data URL), the backend token added only to requests
// for the backend's own origin.
class ResultsWebPageView : public ResultsWebContent
{
    Q_OBJECT
public:
    ResultsWebPageView(const Setup& setup, QWidget* parent = nullptr);
    ~ResultsWebPageView() override;

    // Registers the preview scheme (before any engine class exists) and this view as the
    // Results viewer's web view.
    static void install();
    static void registerPreviewScheme();
    static Factory factory();
    static constexpr const char* previewScheme = "kavo-preview";

    const Setup& setup() const override { return m_setup; }
    void update(const Setup& setup) override;

    ResultsWebPage* page() const { return m_page; }
    // How many loads this view started.
    int loadCount() const { return m_loads; }

private:
    void load();

    Setup m_setup;
    int m_loads = 0;
    QUrl m_loadedEmbedURL;
    QWebEngineProfile* m_profile = nullptr;
    ResultsPreviewSchemeHandler* m_scheme = nullptr;
    ResultsPreviewTokenInterceptor* m_interceptor = nullptr;
    ResultsWebPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
};
