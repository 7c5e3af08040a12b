#include "results/DisplayWindowEvent.h"

#include "results/ResultsFolder.h"
#include "results/ResultsWireRecords.h"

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

std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>>
displayWindowItemFromEvent(const QJsonObject& event, const QString& authToken)
{
    const QString urlText = event.value(QStringLiteral("url")).toString();
    const QJsonValue title = event.value(QStringLiteral("title"));
    const QString itemTitle = title.isString() ? title.toString() : QStringLiteral("Display");
    const QString contentType = displayEventContentType(event, urlText);
    ResultsDeliverableContext context;
    context.userInitiated = event.value(QStringLiteral("user_initiated")).toBool(false);

    if (contentType == QLatin1String("web_embed")) {
        const QUrl embed(urlText, QUrl::StrictMode);
        if (!embed.isValid() || !DisplayWindowItem::isAllowedEmbedURL(embed))
            return std::nullopt;
        DisplayWindowItem item;
        item.id = QUuid::createUuid();
        item.url = embed;
        item.contentType = contentType;
        item.title = itemTitle;
        // Embeds load from the platform and never carry the backend's token.
        const QUrl page(event.value(QStringLiteral("page_url")).toString(), QUrl::StrictMode);
        if (page.isValid() && DisplayWindowItem::isAllowedWebPageURL(page))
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
        artifact.contentType = DisplayWindowItem::contentTypeForPath(relpath.toString());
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
