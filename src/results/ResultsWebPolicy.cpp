#include "results/ResultsWebPolicy.h"

#include "app/DisplayWindowItem.h"

#include <QFileInfo>

namespace {

bool resultsWebIsHTTP(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

bool isAllowedHTMLPreviewURL(const std::optional<QUrl>& url)
{
    if (!url || !isAllowedPreviewURL(url))
        return false;
    const QString suffix = QFileInfo(url->path()).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

namespace ResultsWebPages {

QString cspPage(const QString& html)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Security-Policy\" "
                          "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline';\">\n"
                          "<meta charset=\"utf-8\">\n</head>\n<body>")
        + html + QStringLiteral("</body>\n</html>");
}

QString escapedAttribute(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'"', QStringLiteral("&quot;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    return escaped;
}

QString embedPage(const QUrl& embedURL)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n"
                          "<style>html,body{margin:0;height:100%;background:#000;overflow:hidden}"
                          "iframe{width:100%;height:100%;border:0}</style>\n</head><body>\n<iframe src=\"")
        + escapedAttribute(embedURL.toString(QUrl::FullyEncoded))
        + QStringLiteral("\" allow=\"autoplay; fullscreen; encrypted-media; picture-in-picture\" "
                         "allowfullscreen></iframe>\n</body></html>");
}

QString blockedPage()
{
    return QStringLiteral("<html><body><p>Blocked preview URL.</p></body></html>");
}

QString invalidPathPage()
{
    return QStringLiteral("<html><body><p>Invalid artifact path.</p></body></html>");
}

QString unreadablePage()
{
    return QStringLiteral("<html><body><p>Could not read HTML file.</p></body></html>");
}

QUrl embedBaseURL()
{
    return QUrl(QStringLiteral("http://localhost"));
}

} // namespace ResultsWebPages

namespace ResultsWebNavigation {

ResultsWebDecision linkPolicy(const QUrl& url, bool linkClicked)
{
    if (linkClicked && url.isValid() && resultsWebIsHTTP(url.scheme().toLower()))
        return ResultsWebDecision::cancelAndOpenExternally;
    return ResultsWebDecision::allow;
}

ResultsWebDecision filePolicy(const QUrl& url)
{
    return isAllowedHTMLPreviewURL(url) ? ResultsWebDecision::allow : ResultsWebDecision::cancel;
}

ResultsWebDecision embedPolicy(const QUrl& url, bool linkClicked, bool mainFrame)
{
    const bool hasURL = !url.isEmpty();
    const QString scheme = hasURL ? url.scheme().toLower() : QString();
    if (linkClicked && hasURL && resultsWebIsHTTP(scheme))
        return ResultsWebDecision::cancelAndOpenExternally;
    if (mainFrame) {
        const QString host = url.host().toLower();
        if (!hasURL || scheme == QLatin1String("about") || host == QLatin1String("localhost")
            || host == QLatin1String("127.0.0.1"))
            return ResultsWebDecision::allow;
        return ResultsWebDecision::cancel;
    }
    if (scheme == QLatin1String("about") || scheme == QLatin1String("blob") || scheme == QLatin1String("data")
        || scheme == QLatin1String("https"))
        return ResultsWebDecision::allow;
    return ResultsWebDecision::cancel;
}

bool newWindowOpensExternally(const QUrl& url)
{
    return url.isValid() && resultsWebIsHTTP(url.scheme().toLower());
}

} // namespace ResultsWebNavigation
