#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A video link found in a chat message that can be previewed in a window.
struct VideoPreviewLink
{
    QUrl url;                     // trailing punctuation already trimmed
    QString platform;             // "youtube", "vimeo", "twitch", "kick" or "rumble"
    std::optional<QString> title; // never empty when present

    // Keys the chips: the URL's absolute string.
    QString id() const { return url.toString(QUrl::FullyEncoded); }

    bool operator==(const VideoPreviewLink&) const = default;
};
