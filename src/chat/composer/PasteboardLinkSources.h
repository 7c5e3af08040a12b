#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

// The link material of one clipboard or drag payload.
struct PasteboardLinkSources
{
    // The "text/plain" flavour, when present.
    std::optional<QString> plainText;
    // Non-file URLs of "text/uri-list" in order, then the URL flavour ("text/x-moz-url", first line).
    QStringList primaryCandidates;
    // The single link found in the "text/html" flavour, then the one in the RTF flavour.
    QStringList secondaryCandidates;

    bool operator==(const PasteboardLinkSources&) const = default;
};

// The "text/plain" flavour itself (QMimeData::hasText/text also answer with the URL list).
std::optional<QString> pasteboardPlainText(const QMimeData& pasteboard);
PasteboardLinkSources pasteboardLinkSources(const QMimeData& pasteboard);
// The first accepted primary, then secondary candidate; else the plain text when it is a link.
std::optional<QUrl> firstWebLinkOnPasteboard(const QMimeData& pasteboard);
// The link the payload stands for (preferredLink of its sources).
std::optional<QUrl> preferredLinkOnPasteboard(const QMimeData& pasteboard);
