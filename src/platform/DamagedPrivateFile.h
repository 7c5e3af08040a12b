#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

// A private JSON file of what the user typed, read back at start: one that does not parse as it
// is (an invalid byte, a cut-off write) is copied aside first ("<name>.unreadable-<time>", 0600,
// never over another file), since the next write replaces it, and what it still holds is read
// with its invalid bytes replaced. Of a file cut off (a write that never ended) the members that
// ended before the cut are read, down to `wholeDepth` levels of objects and arrays: at level 1
// each member of the top object is whole or left out; at level 2 a member cut off keeps the
// members of its own that ended before the cut.
struct PrivateJsonRead
{
    // The file's document; none when it is missing or nothing of it parses.
    std::optional<QJsonDocument> document;
    // Where the damaged file was copied; empty when it read whole (or could not be copied: then
    // `copyFailed`).
    QString keptAsidePath;
    bool copyFailed = false;
};

PrivateJsonRead readPrivateJsonFile(const QString& path, int wholeDepth = 1);

// A free name beside `path` for a copy that could not be read.
QString unreadableCopyPath(const QString& path);
