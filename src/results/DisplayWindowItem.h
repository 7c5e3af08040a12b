#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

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
};
