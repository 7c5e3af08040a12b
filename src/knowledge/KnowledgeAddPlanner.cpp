#include "knowledge/KnowledgeAddPlanner.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QString addPlannerResolvedPath(const QString& raw)
{
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.toLower().startsWith(QStringLiteral("file://"))) {
        const QUrl url(trimmed);
        if (url.isValid() && url.isLocalFile())
            return url.toLocalFile();
        return trimmed;
    }
    if (trimmed == u"~")
        return QDir::homePath();
    if (trimmed.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + trimmed.mid(1);
    return trimmed;
}

KnowledgeAddPlanner::Decision addPlannerFailure(const QString& message)
{
    return KnowledgeAddPlanner::Decision{message};
}

KnowledgeAddPlanner::Decision addPlannerRoute(KnowledgeAddPlanner::Route route)
{
    return KnowledgeAddPlanner::Decision{std::move(route)};
}

} // namespace

namespace KnowledgeAddPlanner {

Decision planKnowledgeAdd(const QString& targetKey, const QString& label, bool useURL, const QString& url,
                          const QStringList& paths)
{
    const QString trimmedLabel = label.trimmed();
    if (useURL) {
        const QString address = url.trimmed();
        if (address.isEmpty())
            return addPlannerFailure(QStringLiteral("URL is required."));
        if (trimmedLabel.isEmpty())
            return addPlannerFailure(QStringLiteral("Folder name is required."));
        return addPlannerRoute(DigestRoute{address, trimmedLabel});
    }
    QStringList resolved;
    for (const QString& path : paths) {
        const QString one = addPlannerResolvedPath(path);
        if (!one.isEmpty())
            resolved.append(one);
    }
    if (resolved.isEmpty())
        return addPlannerFailure(QStringLiteral("Choose a folder or file path."));
    if (targetKey == QStringView(kNewFolderTarget)) {
        if (trimmedLabel.isEmpty())
            return addPlannerFailure(QStringLiteral("Folder name is required."));
        if (resolved.size() == 1 && QFileInfo(resolved.first()).isDir())
            return addPlannerRoute(DigestRoute{resolved.first(), trimmedLabel});
        return addPlannerRoute(CreateFolderThenAddRoute{trimmedLabel, resolved});
    }
    const QString slug = targetKey.trimmed();
    if (slug.isEmpty())
        return addPlannerFailure(QStringLiteral("Choose a folder."));
    return addPlannerRoute(AddToExistingRoute{slug, resolved});
}

} // namespace KnowledgeAddPlanner
