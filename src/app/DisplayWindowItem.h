#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// Whether a URL is a backend file: http(s) on localhost or 127.0.0.1 under "/files/".
bool isAllowedPreviewURL(const std::optional<QUrl>& url);

// An item for the results display window.
struct DisplayWindowItem
{
    QUuid id;
    std::optional<QUrl> url;
    std::optional<QString> inlineHTML;
    std::optional<QUrl> committedArtifactURL;
    QString contentType;
    QString title;
    QString authToken; // for the backend's own origin only; never logged
    std::optional<QString> projectID;
    std::optional<int> revisionNumber;
    std::optional<int> revisionCount;
    std::optional<QString> projectTitle;
    std::optional<QString> contentHash;
    std::optional<QUrl> webPageURL;
    std::optional<QString> platform;

    bool operator==(const DisplayWindowItem&) const = default;

    bool isCommittedArtifact() const { return committedArtifactURL.has_value(); }
    // Whether the content is a file (committed, a file URL or a backend "/files/" URL).
    bool isFileBacked() const;
    // The file on this computer that holds the content: the artifact, a file URL that exists,
    // or the copy in ~/Documents/Kavo of a backend "/files/" URL.
    std::optional<QUrl> localFileURL() const;
    // What the display window shows: a committed artifact becomes a new item for its local file
    // without a token; any other item is shown as it is.
    DisplayWindowItem forDisplayWindow() const;
    // The content type a file name suggests by its extension ("image" when nothing else fits).
    static QString contentTypeForPath(const QString& fileName);
    // https on a video platform's player host (Rumble only under "/embed/").
    static bool isAllowedEmbedURL(const QUrl& url);
    // https on a video platform's page host.
    static bool isAllowedWebPageURL(const QUrl& url);
    // "YouTube", "Vimeo", "Twitch", "Kick", "Rumble", else "the Web".
    static QString platformLabel(const std::optional<QString>& platform);
};
