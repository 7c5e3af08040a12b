#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>

// How many of the paths name folders on disk (each asked of the file system once).
inline qsizetype knowledgeFolderPathCount(const QStringList& paths)
{
    return std::count_if(paths.cbegin(), paths.cend(), [](const QString& path) { return QFileInfo(path).isDir(); });
}

// A pending offer to add files that lie outside the knowledge workspace: the paths an add
// skipped, sent again to their folder when the user allows it.
struct KnowledgeOutsideWorkspaceOffer
{
    QString folderSlug;
    QString folderLabel;
    QStringList paths;

    // The last path component of each path, empty ones left out, in path order.
    QStringList fileNames() const
    {
        QStringList names;
        for (const QString& path : paths) {
            const QString name = path.section(u'/', -1);
            if (!name.isEmpty())
                names.append(name);
        }
        return names;
    }

    // "Add “a.pdf” to “Notes”?", "Add 3 documents to this folder?" and the like.
    QString title() const
    {
        const QString label = folderLabel.trimmed();
        const QString target = label.isEmpty() ? QStringLiteral("this folder") : u'“' + label + u'”';
        const QStringList names = fileNames();
        if (names.size() == 1)
            return QStringLiteral("Add “") + names.first() + QStringLiteral("” to ") + target + u'?';
        if (!names.isEmpty())
            return QStringLiteral("Add %1 documents to ").arg(names.size()) + target + u'?';
        return QStringLiteral("Add %1 document%2 to ").arg(paths.size()).arg(paths.size() == 1 ? "" : "s") + target
               + u'?';
    }

    bool operator==(const KnowledgeOutsideWorkspaceOffer&) const = default;
};
