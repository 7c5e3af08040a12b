#include "chat/composer/PasteboardLinkSources.h"

#include "text/LinkExtraction.h"

#include <QMimeData>

namespace {

std::optional<QByteArray> flavour(const QMimeData& pasteboard, const QStringList& types)
{
    for (const QString& type : types) {
        if (pasteboard.hasFormat(type))
            return pasteboard.data(type);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> pasteboardPlainText(const QMimeData& pasteboard)
{
    if (pasteboard.hasFormat(QStringLiteral("text/plain")) || pasteboard.hasFormat(QStringLiteral("text/plain;charset=utf-8")))
        return pasteboard.text();
    return std::nullopt;
}

PasteboardLinkSources pasteboardLinkSources(const QMimeData& pasteboard)
{
    PasteboardLinkSources sources;
    sources.plainText = pasteboardPlainText(pasteboard);
    for (const QUrl& url : pasteboard.urls()) {
        if (!url.isLocalFile() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            sources.primaryCandidates.append(absoluteLinkString(url));
    }
    // Browsers put "link\ntitle" here, often as UTF-16.
    if (const auto mozURL = flavour(pasteboard, {QStringLiteral("text/x-moz-url")})) {
        if (const auto text = decodedHTMLText(std::nullopt, mozURL)) {
            const QString first = text->section(QLatin1Char('\n'), 0, 0).trimmed();
            if (!first.isEmpty())
                sources.primaryCandidates.append(first);
        }
    }
    if (const auto html = flavour(pasteboard, {QStringLiteral("text/html")})) {
        if (const auto text = decodedHTMLText(std::nullopt, html)) {
            if (const auto link = uniqueLinkInHTML(*text))
                sources.secondaryCandidates.append(absoluteLinkString(*link));
        }
    }
    if (const auto rtf = flavour(pasteboard, {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")})) {
        if (const auto text = decodedRTFText(std::nullopt, rtf)) {
            if (const auto link = uniqueLinkInRTF(*text))
                sources.secondaryCandidates.append(absoluteLinkString(*link));
        }
    }
    return sources;
}

std::optional<QUrl> firstWebLinkOnPasteboard(const QMimeData& pasteboard)
{
    const PasteboardLinkSources sources = pasteboardLinkSources(pasteboard);
    for (const QStringList* list : {&sources.primaryCandidates, &sources.secondaryCandidates}) {
        for (const QString& candidate : *list) {
            if (auto url = normalizedWebURL(candidate))
                return url;
        }
    }
    if (sources.plainText && !isBlankOfLinkCharacters(*sources.plainText))
        return normalizedWebURL(*sources.plainText);
    return std::nullopt;
}

std::optional<QUrl> preferredLinkOnPasteboard(const QMimeData& pasteboard)
{
    const PasteboardLinkSources sources = pasteboardLinkSources(pasteboard);
    return preferredLink(sources.plainText, sources.primaryCandidates, sources.secondaryCandidates);
}
