#include "results/ResultsWebContent.h"

#include "app/BackendURL.h"
#include "app/DisplayWindowItem.h"
#include "results/ResultsWebPolicy.h"
#include "text/MessageLinkOpener.h"

#include <QFile>
#include <QStringDecoder>

namespace {

ResultsWebContent::Factory& resultsWebContentFactory()
{
    static ResultsWebContent::Factory factory;
    return factory;
}

ResultsWebContent::Load resultsWebPageLoad(const QString& html, const QUrl& baseURL = QUrl())
{
    ResultsWebContent::Load load;
    load.mode = ResultsWebContent::Load::Mode::page;
    load.html = html;
    load.baseURL = baseURL;
    return load;
}

ResultsWebContent::Load resultsCommittedHTMLLoad(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return resultsWebPageLoad(ResultsWebPages::invalidPathPage());
    QFile file(fileURL.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return resultsWebPageLoad(ResultsWebPages::unreadablePage());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return resultsWebPageLoad(ResultsWebPages::unreadablePage());
    return resultsWebPageLoad(ResultsWebPages::cspPage(text));
}

} // namespace

ResultsWebContent::Load ResultsWebContent::loadFor(const Setup& setup)
{
    switch (setup.kind) {
    case Kind::inlineHTML:
        return resultsWebPageLoad(ResultsWebPages::cspPage(setup.html));
    case Kind::committedHTML:
        return resultsCommittedHTMLLoad(setup.url);
    case Kind::fileHTML: {
        if (!isAllowedHTMLPreviewURL(setup.url))
            return resultsWebPageLoad(ResultsWebPages::blockedPage());
        Load load;
        load.mode = Load::Mode::request;
        load.url = setup.url;
        // The item's token, and only for the backend's own origin.
        if (!setup.authToken.isEmpty() && isLocalBackendURL(setup.url, setup.backendOrigin))
            load.authToken = setup.authToken;
        return load;
    }
    case Kind::webEmbed:
        if (!DisplayWindowItem::isAllowedEmbedURL(setup.url))
            return {};
        return resultsWebPageLoad(ResultsWebPages::embedPage(setup.url), ResultsWebPages::embedBaseURL());
    }
    return {};
}

void ResultsWebContent::setFactory(Factory factory)
{
    resultsWebContentFactory() = std::move(factory);
}

bool ResultsWebContent::hasFactory()
{
    return static_cast<bool>(resultsWebContentFactory());
}

ResultsWebContent* ResultsWebContent::create(const Setup& setup, QWidget* parent)
{
    const Factory& factory = resultsWebContentFactory();
    return factory ? factory(setup, parent) : nullptr;
}

namespace {
QString& resultsWebUnavailableText()
{
    static QString text;
    return text;
}
} // namespace

void ResultsWebContent::setUnavailableText(const QString& text)
{
    resultsWebUnavailableText() = text;
}

QString ResultsWebContent::unavailableText()
{
    return resultsWebUnavailableText();
}

void ResultsWebContent::openExternally(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    MessageLinkOpener::open(url);
}
