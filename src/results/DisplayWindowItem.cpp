#include "results/DisplayWindowItem.h"

#include "app/KavoDocumentsFolder.h"
#include "chat/bubbles/VideoPreviewChipsView.h"
#include "results/ResultsFolder.h"
#include "results/ResultsWireRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QJsonValue>

namespace {

std::optional<int> displayEventInteger(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number != double(int(number)))
            return std::nullopt;
        return int(number);
    }
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    if (text.isEmpty() || text.contains(u' '))
        return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<QUrl> displayEventLoopbackURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1")))
        return std::nullopt;
    return url;
}

QString displayEventContentType(const QJsonObject& event, const QString& urlText)
{
    const QString declared = event.value(QStringLiteral("content_type")).toString().trimmed().toLower();
    if (!declared.isEmpty())
        return declared;
    const QUrl url(urlText);
    const QString last = url.isValid() ? url.fileName() : QString();
    if (!last.isEmpty())
        return DisplayWindowItem::contentTypeForPath(last);
    return QStringLiteral("image");
}

} // namespace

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

std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>>
DisplayWindowItem::fromDisplayWindowEvent(const QJsonObject& event, const QString& authToken)
{
    const QString urlText = event.value(QStringLiteral("url")).toString();
    const QJsonValue title = event.value(QStringLiteral("title"));
    const QString itemTitle = title.isString() ? title.toString() : QStringLiteral("Display");
    const QString contentType = displayEventContentType(event, urlText);
    ResultsDeliverableContext context;
    context.userInitiated = event.value(QStringLiteral("user_initiated")).toBool(false);

    if (contentType == QLatin1String("web_embed")) {
        const QUrl embed(urlText, QUrl::StrictMode);
        if (!embed.isValid() || !isAllowedEmbedURL(embed))
            return std::nullopt;
        DisplayWindowItem item;
        item.id = QUuid::createUuid();
        item.url = embed;
        item.contentType = contentType;
        item.title = itemTitle;
        // Embeds load from the platform and never carry the backend's token.
        const QUrl page(event.value(QStringLiteral("page_url")).toString(), QUrl::StrictMode);
        if (page.isValid() && isAllowedWebPageURL(page))
            item.webPageURL = page;
        const QString platform = event.value(QStringLiteral("platform")).toString().trimmed();
        if (!platform.isEmpty())
            item.platform = platform;
        return std::make_pair(item, context);
    }

    // A committed revision: its artifact must lie inside the results folder and be present.
    const QJsonValue projectID = event.value(QStringLiteral("results_project_id"));
    const std::optional<int> revision = displayEventInteger(event.value(QStringLiteral("results_revision")));
    const QJsonValue relpath = event.value(QStringLiteral("results_artifact_relpath"));
    if (projectID.isString() && revision && relpath.isString()) {
        ResultsCommitClient::ProjectInfo project;
        project.id = projectID.toString();
        const QString projectTitle = event.value(QStringLiteral("results_project_title")).toString().trimmed();
        project.title = projectTitle.isEmpty() ? itemTitle : projectTitle;
        project.latestRevision = *revision;
        project.revisionCount =
            displayEventInteger(event.value(QStringLiteral("results_revision_count"))).value_or(*revision);
        ResultsCommitClient::RevisionInfo artifact;
        artifact.number = *revision;
        artifact.title = itemTitle;
        artifact.contentType = contentTypeForPath(relpath.toString());
        artifact.artifactRelpath = relpath.toString();
        if (std::optional<DisplayWindowItem> committed = makeCommittedItem(project, artifact, authToken))
            return std::make_pair(*committed, context);
    }

    const std::optional<QUrl> url = displayEventLoopbackURL(urlText);
    if (!url)
        return std::nullopt;
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.url = *url;
    item.contentType = contentType;
    item.title = itemTitle;
    item.authToken = authToken;
    return std::make_pair(item, context);
}
