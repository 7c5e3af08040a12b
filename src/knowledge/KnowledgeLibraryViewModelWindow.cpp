#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QCoreApplication>
#include <QFileInfo>

bool KnowledgeLibraryViewModel::acceptDroppedURLs(const QList<QUrl>& urls)
{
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
    if (paths.isEmpty() && !webAddress) {
        setStatusMessage(QCoreApplication::translate("KnowledgeLibrary", "Only files, folders and web links can be added."));
        return false;
    }
    // Files win over a link dropped with them: the sheet adds one kind at a time.
    if (!paths.isEmpty()) {
        presentAddSheet(std::nullopt);
        setAddSourcePaths(paths);
        setAddSourcePath(paths.first());
        return true;
    }
    presentAddSheet(std::nullopt);
    setAddUseURL(true);
    setAddSourceURL(webAddress->toString());
    return true;
}
