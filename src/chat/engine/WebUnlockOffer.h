#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// A site whose human check the agent's web reader hands to the user, carried in a
// "read_webpage" result between "<<<kavo_web_unlock>>>" and "<<<end>>>".
struct WebUnlockOffer
{
    QString host; // lower case, no leading "www."
    QUrl url;     // http or https, on `host`
    QString kind; // lower case, "generic" by default

    bool operator==(const WebUnlockOffer&) const = default;

    static const QString& startMarker();
    static const QSet<QString>& toolNames();

    // The block of a "read_webpage" bubble; nothing for any other tool.
    static std::optional<WebUnlockOffer> parse(const std::optional<QString>& toolName, const QString& text);
    // The validating constructor: a plain host name and an http(s) URL on that same host.
    static std::optional<WebUnlockOffer> normalized(const QString& host, const QString& urlText, const QString& kind);
    // The block text for an offer.
    static QString markerBlock(const WebUnlockOffer& offer);
    // The text without any web-unlock block, trimmed.
    static QString stripMarker(const QString& text);
};
