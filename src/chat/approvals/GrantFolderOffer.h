#pragma once

#include <QSet>
#include <QString>

#include <optional>

// An in-chat offer to grant the agent a folder, carried in a "search_filesystem" result between
// "<<<kavo_grant_folder>>>" and "<<<end>>>".
struct GrantFolderOffer
{
    QString path; // as written, trimmed; may begin with "~"
    QString title;
    QString body;

    bool operator==(const GrantFolderOffer&) const = default;

    static const QString& startMarker();
    static const QSet<QString>& toolNames();

    static std::optional<GrantFolderOffer> parse(const QString& text);
    static QString stripMarker(const QString& text);

    // Refuses relative paths and folders too broad to hand to the agent (the file system root,
    // the home folder and the system's top-level folders); sub-folders are fine.
    static bool isTooBroad(const QString& path);

    // `path` with a leading "~" expanded to the home folder.
    static QString expandedPath(const QString& path);

    // The folder the offer names: the path itself when it is a directory, else its parent.
    QString folderURL() const;
};
