#include "results/DisplayWindowItem.h"

#include <QFileInfo>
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

QString DisplayWindowItem::contentTypeForPath(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("pdf");
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown"))
        return QStringLiteral("markdown");
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return QStringLiteral("html");
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("mov") || suffix == QLatin1String("webm"))
        return QStringLiteral("video");
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("csv") || suffix == QLatin1String("json"))
        return QStringLiteral("text");
    return QStringLiteral("image");
}

std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>>
DisplayWindowItem::fromDisplayWindowEvent(const QJsonObject& event, const QString& authToken)
{
    const QString urlText = event.value(QStringLiteral("url")).toString();
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    const QJsonValue title = event.value(QStringLiteral("title"));
    item.title = title.isString() ? title.toString() : QStringLiteral("Display");
    item.contentType = displayEventContentType(event, urlText);
    ResultsDeliverableContext context;
    context.userInitiated = event.value(QStringLiteral("user_initiated")).toBool(false);

    if (item.contentType == QLatin1String("web_embed")) {
        const QUrl embed(urlText, QUrl::StrictMode);
        if (!embed.isValid() || embed.scheme().toLower() != QLatin1String("https") || embed.host().isEmpty())
            return std::nullopt;
        item.url = embed;
        const QUrl page(event.value(QStringLiteral("page_url")).toString(), QUrl::StrictMode);
        if (page.isValid() && page.scheme().toLower() == QLatin1String("https") && !page.host().isEmpty())
            item.webPageURL = page;
        const QString platform = event.value(QStringLiteral("platform")).toString().trimmed();
        if (!platform.isEmpty())
            item.platform = platform;
        return std::make_pair(item, context);
    }

    const std::optional<QUrl> url = displayEventLoopbackURL(urlText);
    if (!url)
        return std::nullopt;
    item.url = *url;
    item.authToken = authToken;
    // A committed revision announced with its project: the served file stands for its artifact.
    const QJsonValue projectID = event.value(QStringLiteral("results_project_id"));
    const std::optional<int> revision = displayEventInteger(event.value(QStringLiteral("results_revision")));
    const QJsonValue relpath = event.value(QStringLiteral("results_artifact_relpath"));
    if (projectID.isString() && revision && relpath.isString()) {
        item.committedArtifactURL = *url;
        item.projectID = projectID.toString();
        item.revisionNumber = *revision;
        item.revisionCount =
            displayEventInteger(event.value(QStringLiteral("results_revision_count"))).value_or(*revision);
        const QString projectTitle = event.value(QStringLiteral("results_project_title")).toString().trimmed();
        item.projectTitle = projectTitle.isEmpty() ? item.title : projectTitle;
        item.contentType = contentTypeForPath(relpath.toString());
    }
    return std::make_pair(item, context);
}
