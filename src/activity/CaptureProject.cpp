#include "activity/CaptureProject.h"

#include <algorithm>

QString trimmingFolderSlashes(const QString& path)
{
    // Most paths have no slash at either end: they are handed back shared.
    if (path.isEmpty() || (path.front() != u'/' && path.back() != u'/'))
        return path;
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == u'/')
        ++begin;
    while (end > begin && path.at(end - 1) == u'/')
        --end;
    return path.mid(begin, end - begin);
}

QSet<QString> CaptureProject::vaultFolderPathsWithAncestors() const
{
    QSet<QString> result;
    for (const QString& entry : vaultFolderPaths) {
        const QString trimmed = trimmingFolderSlashes(entry);
        if (trimmed.isEmpty())
            continue;
        QString prefix;
        for (const QString& component : trimmed.split(u'/', Qt::SkipEmptyParts)) {
            prefix = prefix.isEmpty() ? component : prefix + u'/' + component;
            result.insert(prefix);
        }
    }
    return result;
}

QStringList vaultChildFolderPaths(const QSet<QString>& paths, const QString& parent)
{
    QSet<QString> children;
    const QString childPrefix = parent.isEmpty() ? QString() : parent + u'/';
    for (const QString& path : paths) {
        if (path == parent)
            continue;
        if (!parent.isEmpty()) {
            if (!path.startsWith(childPrefix))
                continue;
            const QStringList rest = path.mid(childPrefix.size()).split(u'/', Qt::SkipEmptyParts);
            if (!rest.isEmpty())
                children.insert(parent + u'/' + rest.first());
        } else if (path.contains(u'/')) {
            const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
            if (!components.isEmpty())
                children.insert(components.first());
        } else {
            children.insert(path);
        }
    }
    QStringList sorted(children.cbegin(), children.cend());
    // QString's operator< compares UTF-16 code units, not the locale.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

size_t qHash(const CaptureProject& project, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, project.id);
    seed = combine(seed, project.name);
    seed = combine(seed, project.description);
    seed = combine(seed, project.archivedAt);
    seed = combine(seed, project.createdAt);
    seed = combine(seed, project.updatedAt);
    seed = combine(seed, project.vaultFolderPaths.size());
    for (const QString& path : project.vaultFolderPaths)
        seed = combine(seed, path);
    return seed;
}
