#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

// A capture project with its vault folders (slash-separated relative paths, in the order sent).
struct CaptureProject
{
    QString id;
    QString name;
    QString description;
    QString archivedAt;
    QString createdAt;
    QString updatedAt;
    QStringList vaultFolderPaths;

    bool operator==(const CaptureProject&) const = default;

    // Every folder path, normalised ("/" trimmed, empty components dropped), with all its ancestors.
    QSet<QString> vaultFolderPathsWithAncestors() const;
};

size_t qHash(const CaptureProject& project, size_t seed = 0) noexcept;

// A folder path with "/" trimmed at both ends (blanks stay).
QString trimmingFolderSlashes(const QString& path);

// The full paths of the immediate children of `parent` among `paths` (the empty parent is the
// root), sorted by plain code-point order.
QStringList vaultChildFolderPaths(const QSet<QString>& paths, const QString& parent);

Q_DECLARE_METATYPE(CaptureProject)
