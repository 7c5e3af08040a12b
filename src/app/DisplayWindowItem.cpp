#include "app/DisplayWindowItem.h"

#include "app/KavoDocumentsFolder.h"
#include "app/VideoPlatformName.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>


DisplayWindowItem DisplayWindowItem::forDisplayWindow() const
{
    if (!committedArtifactURL)
        return *this;
    DisplayWindowItem copy;
    copy.id = QUuid::createUuid();
    copy.url = committedArtifactURL;
    copy.committedArtifactURL = committedArtifactURL;
    copy.contentType = contentType;
    copy.title = title;
    copy.projectID = projectID.value_or(QString());
    copy.revisionNumber = revisionNumber.value_or(0);
    copy.revisionCount = revisionCount ? *revisionCount : revisionNumber.value_or(0);
    copy.projectTitle = projectTitle.value_or(title);
    copy.contentHash = contentHash;
    return copy;
}

QString DisplayWindowItem::contentTypeForPath(const QString& fileName)
{
    static const QSet<QString> fileOnly{
        QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx"), QStringLiteral("doc"),
        QStringLiteral("xls"),  QStringLiteral("ppt"),  QStringLiteral("pages"), QStringLiteral("numbers"),
        QStringLiteral("key"),  QStringLiteral("rtf"),  QStringLiteral("csv"),  QStringLiteral("epub"),
        QStringLiteral("mp3"),  QStringLiteral("m4a"),  QStringLiteral("wav"),  QStringLiteral("aac"),
        QStringLiteral("flac")};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("webm") || suffix == QLatin1String("mov")
        || suffix == QLatin1String("avi") || suffix == QLatin1String("m4v"))
        return QStringLiteral("video");
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return QStringLiteral("html");
    if (suffix == QLatin1String("txt"))
        return QStringLiteral("text");
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown"))
        return QStringLiteral("markdown");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("pdf");
    if (fileOnly.contains(suffix))
        return QStringLiteral("file");
    return QStringLiteral("image");
}

bool isAllowedPreviewURL(const std::optional<QUrl>& url)
{
    if (!url)
        return false;
    const QString scheme = url->scheme().toLower();
    const QString host = url->host().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"))
           && url->path().startsWith(QLatin1String("/files/"));
}

bool DisplayWindowItem::isAllowedEmbedURL(const QUrl& url)
{
    static const QSet<QString> embedHosts{QStringLiteral("www.youtube-nocookie.com"), QStringLiteral("player.vimeo.com"),
                                          QStringLiteral("player.twitch.tv"), QStringLiteral("player.kick.com"),
                                          QStringLiteral("rumble.com")};
    if (url.scheme().toLower() != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty() || !embedHosts.contains(host))
        return false;
    return host != QLatin1String("rumble.com") || url.path().startsWith(QLatin1String("/embed/"));
}

bool DisplayWindowItem::isAllowedWebPageURL(const QUrl& url)
{
    static const QSet<QString> pageHosts{QStringLiteral("www.youtube.com"), QStringLiteral("youtube.com"),
                                         QStringLiteral("youtu.be"),        QStringLiteral("vimeo.com"),
                                         QStringLiteral("www.twitch.tv"),   QStringLiteral("twitch.tv"),
                                         QStringLiteral("kick.com"),        QStringLiteral("www.kick.com"),
                                         QStringLiteral("rumble.com")};
    const QString host = url.host().toLower();
    return url.scheme().toLower() == QLatin1String("https") && !host.isEmpty() && pageHosts.contains(host);
}

QString DisplayWindowItem::platformLabel(const std::optional<QString>& platform)
{
    return videoPlatformDisplayName(platform);
}

std::optional<QUrl> DisplayWindowItem::localFileURL() const
{
    if (committedArtifactURL && committedArtifactURL->isLocalFile()
        && QFileInfo(committedArtifactURL->toLocalFile()).isFile())
        return committedArtifactURL;
    if (!url)
        return std::nullopt;
    if (url->isLocalFile()) {
        if (QFileInfo(url->toLocalFile()).isFile())
            return url;
        return std::nullopt;
    }
    if (!isAllowedPreviewURL(url))
        return std::nullopt;
    const QString name = url->fileName();
    if (name.isEmpty() || name == QLatin1String("/") || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    // Only a plain name directly inside the folder: nothing can step out of it.
    const QString folder = kavoDocumentsFolder();
    const QString path = folder + u'/' + name;
    if (name.contains(u'/') || !QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

bool DisplayWindowItem::isFileBacked() const
{
    if (committedArtifactURL)
        return true;
    if (inlineHTML || !url)
        return false;
    if (url->isLocalFile())
        return true;
    return isAllowedPreviewURL(url);
}
