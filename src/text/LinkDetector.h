#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Finds links in free text the way the desktop's link detectors do: scheme links, "www."
// hosts, bare host names with a common top-level domain, and e-mail addresses (as mailto:).
// Trailing sentence punctuation and an unbalanced closing bracket are left out of a link.
struct DetectedLink
{
    QUrl url;
    qsizetype start = 0;  // UTF-16 offset of the match in the text
    qsizetype length = 0; // UTF-16 units
};

QList<DetectedLink> detectLinks(const QString& text);

// The first link of the text, if any.
std::optional<QUrl> firstDetectedLink(const QString& text);
