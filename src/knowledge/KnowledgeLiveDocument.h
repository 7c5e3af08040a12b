#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The file on disk behind a library document: where it is, whether it is the one a staged
// change names, and whether its bytes changed since it was added.
namespace KnowledgeLiveDocument {

struct OpenTarget
{
    enum class Kind { open, missing, empty };
    Kind kind = Kind::empty;
    QUrl url; // set for `open`

    bool operator==(const OpenTarget&) const = default;
};

// The trimmed path ("~" expanded): empty gives `empty`, an existing file `open`, else `missing`.
OpenTarget openTarget(const QString& localPath);

// The staged name equals, case ignored, the file name or the last component of the local path.
bool matchesDocument(const QString& name, const QString& filename, const QString& localPath);

// Whether the file's SHA-256 differs from a recorded 64-digit one. Reads the whole file: call
// it off the GUI thread. False when the digest is unusable or the file cannot be read.
bool hasChangedOnDisk(const QString& localPath, const QString& recordedSHA256);

// The display name of the desktop's default application for the file (a trailing ".app" in
// any letter case dropped); nothing when none is set.
std::optional<QString> defaultApplicationName(const QUrl& fileURL);
// "Open in <App>" for a file with a named default application, else "Open".
QString openButtonTitle(const std::optional<QUrl>& fileURL);

// Whether an office application holds the file open ("~$name" or ".~lock.name#" beside it).
bool isLockedByEditor(const QString& localPath);

} // namespace KnowledgeLiveDocument
