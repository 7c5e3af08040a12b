#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QCoreApplication>
#include <QFileInfo>

bool KnowledgeLibraryViewModel::acceptDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& folderSlug)
{
    if (urls.isEmpty())
        return false;
    QStringList paths;
    std::optional<QUrl> webAddress;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
            if (!path.isEmpty() && !paths.contains(path))
                paths.append(path);
        } else if (!webAddress && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty()) {
            webAddress = url;
        }
    }
    // Only files and web pages can be added; anything else (other schemes, bare names) is refused.
    if (paths.isEmpty() && !webAddress) {
        setStatusMessage(QCoreApplication::translate("KnowledgeLibrary", "Only files, folders and web links can be added."));
        return false;
    }
    const bool gapHintPending = !addGapHintQuery().trimmed().isEmpty();
    setShowAddSheet(false);
    if (!gapHintPending) {
        setAddGapHintQuery(QString());
        setAddGapHintCorpus(QString());
        setAddIngestProfile(QStringLiteral("auto"));
    }
    if (webAddress) {
        setAddUseURL(true);
        setAddSourceURL(webAddress->toString());
        setAddTargetKey(QStringLiteral("__new_folder__"));
        if (!gapHintPending)
            setAddLabel(QFileInfo(webAddress->path()).completeBaseName());
        setShowAddSheet(true);
        return true;
    }
    setAddUseURL(false);
    setAddSourcePaths(paths);
    setAddSourcePath(paths.first());
    if (!gapHintPending)
        setAddLabel(QFileInfo(paths.first()).completeBaseName());
    QString target = folderSlug.value_or(QString()).trimmed();
    if (target.isEmpty())
        target = selectedSlug().value_or(QString()).trimmed();
    if (target.isEmpty())
        target = QStringLiteral("unfiled");
    setAddTargetKey(target);
    setShowAddSheet(true);
    return true;
}
