#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QCoreApplication>

bool KnowledgeLibraryViewModel::acceptDroppedURLs(const QList<QUrl>& urls, const std::optional<QString>& folderSlug)
{
    // Only files and web pages can be added; anything else (other schemes, bare names) is refused.
    QList<QUrl> usable;
    for (const QUrl& url : urls) {
        const QString scheme = url.scheme().toLower();
        if (url.isLocalFile() || ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()))
            usable.append(url);
    }
    if (usable.isEmpty()) {
        if (!urls.isEmpty())
            setStatusMessage(
                QCoreApplication::translate("KnowledgeLibrary", "Only files, folders and web links can be added."));
        return false;
    }
    addDroppedURLs(usable, folderSlug);
    return true;
}
