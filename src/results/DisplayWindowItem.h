#pragma once

#include "results/ResultsDeliverableContext.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <utility>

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
    // The content type a file name suggests: "pdf", "markdown", "html", "video", "text" or "image".
    static QString contentTypeForPath(const QString& fileName);
    // The item a "display_window" event asks to show, with whether the user asked for it; nothing
    // for an event that cannot be shown. Pages and files must come from the backend on loopback;
    // embeds must be https and never carry the token.
    static std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>>
    fromDisplayWindowEvent(const QJsonObject& event, const QString& authToken);
};
