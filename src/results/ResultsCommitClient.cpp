#include "results/ResultsCommitClient.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/JsonMembers.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdio>

namespace ResultsCommitClient {

namespace {

// The backend's connection when it is ready with an address; nothing otherwise.
std::optional<BackendConnection> readyResultsConnection(BackendEndpoint* backend)
{
    if (!backend || !endpointState(backend).isReady())
        return std::nullopt;
    return connectionNow(backend);
}

// "." and ".." would step along the path; every other id travels as one checked segment.
bool isSteppingResultsID(const QString& id)
{
    return id == QLatin1String(".") || id == QLatin1String("..");
}

std::optional<QUrl> resultsProjectURL(const BackendConnection& connection, const QString& projectID)
{
    if (isSteppingResultsID(projectID))
        return std::nullopt;
    return backendURLForID(QStringLiteral("results/projects"), projectID, std::optional<QUrl>(connection.baseURL));
}

std::optional<QUrl> resultsRevisionURL(const BackendConnection& connection, const QString& projectID, qint64 revision)
{
    const std::optional<QUrl> project = resultsProjectURL(connection, projectID);
    if (!project)
        return std::nullopt;
    return appendingPathSegments(*project, QStringLiteral("revisions/") + revisionSegment(revision));
}

BackendRequest resultsRequest(const BackendConnection& connection, const QUrl& url, const QByteArray& method)
{
    BackendRequest request = makeBackendRequest(connection, url, method);
    request.timeout = kRequestTimeout;
    return request;
}

// The body of a 2xx reply as a JSON object; nothing for any other reply.
std::optional<QJsonObject> successfulResultsObject(const BackendReply& reply)
{
    if (!reply.isSuccess() || !reply.data)
        return std::nullopt;
    return jsonObjectOf(*reply.data);
}

QString resultsText(const char* text, const char* comment)
{
    return QCoreApplication::translate("ResultsCommitClient", text, comment);
}

CommitFenceResult commitFailure(std::optional<QString> text)
{
    CommitFenceResult result;
    result.errorMessage = std::move(text);
    return result;
}

RenameProjectResult renameFailure(const QString& text)
{
    RenameProjectResult result;
    result.errorMessage = text;
    return result;
}

} // namespace

QString resolveTitle(const std::optional<QString>& title, const QString& fallback)
{
    const QString trimmed = title.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return fallback.trimmed();
}

QString revisionSegment(qint64 revision)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%03lld", static_cast<long long>(revision));
    return QString::fromLatin1(buffer);
}

std::optional<QString> serverErrorText(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    const QString text = error.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool catalogHasMore(const std::optional<bool>& hasMore, const std::optional<qint64>& totalCount, qint64 offset,
                    qint64 rowCount)
{
    if (hasMore)
        return *hasMore;
    if (totalCount)
        return offset + rowCount < *totalCount;
    return false;
}

QCoro::Task<std::optional<LatestPayload>> fetchLatest(CancelToken token, BackendEndpoint* backend, QString threadID)
{
    QCoro::Task<LatestFetch> fetching = fetchLatestOutcome(token, backend, std::move(threadID));
    const LatestFetch fetched = co_await token.task(std::move(fetching));
    std::optional<LatestPayload> payload = fetched.payload;
    co_return payload;
}

QCoro::Task<LatestFetch> fetchLatestOutcome(CancelToken token, BackendEndpoint* backend, QString threadID)
{
    LatestFetch fetched;
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    const QString thread = threadID.trimmed();
    if (!connection || thread.isEmpty() || isSteppingResultsID(thread))
        co_return fetched;
    const std::optional<QUrl> threadURL =
        backendURLForID(QStringLiteral("results/threads"), thread, std::optional<QUrl>(connection->baseURL));
    if (!threadURL)
        co_return fetched;
    const QUrl url = appendingPathSegment(*threadURL, QStringLiteral("latest"));
    const BackendRequest request = resultsRequest(*connection, url, "GET");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    fetched.notFound = reply.status == 404;
    if (const std::optional<QJsonObject> object = successfulResultsObject(reply))
        fetched.payload = LatestPayload::fromJson(*object);
    co_return fetched;
}

QCoro::Task<std::optional<ProjectPayload>> fetchProject(CancelToken token, BackendEndpoint* backend, QString projectID)
{
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    const QString project = projectID.trimmed();
    if (!connection || project.isEmpty())
        co_return std::nullopt;
    const std::optional<QUrl> url = resultsProjectURL(*connection, project);
    if (!url)
        co_return std::nullopt;
    const BackendRequest request = resultsRequest(*connection, *url, "GET");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonObject> object = successfulResultsObject(reply);
    if (!object)
        co_return std::nullopt;
    co_return ProjectPayload::fromJson(*object);
}

QCoro::Task<std::optional<CatalogPage>> fetchCatalog(CancelToken token, BackendEndpoint* backend, qint64 limit,
                                                     qint64 offset, std::optional<QString> query)
{
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    if (!connection)
        co_return std::nullopt;
    const std::optional<QUrl> path = backendURL(QStringLiteral("results/projects"), std::optional<QUrl>(connection->baseURL));
    if (!path)
        co_return std::nullopt;
    QueryItems items{{QStringLiteral("limit"), QString::number(limit)},
                     {QStringLiteral("offset"), QString::number(std::max<qint64>(0, offset))}};
    const QString trimmedQuery = query.value_or(QString()).trimmed();
    if (!trimmedQuery.isEmpty())
        items.append({QStringLiteral("q"), trimmedQuery});
    const QUrl url = withQueryItems(*path, items);
    const BackendRequest request = resultsRequest(*connection, url, "GET");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonObject> object = successfulResultsObject(reply);
    if (!object)
        co_return std::nullopt;
    const std::optional<CatalogPayload> payload = CatalogPayload::fromJson(*object);
    if (!payload)
        co_return std::nullopt;
    CatalogPage page;
    page.projects.reserve(payload->projects.size());
    for (const CatalogProjectRow& row : payload->projects)
        page.projects.append(ResultsProjectSummary::fromCatalogRow(row));
    page.totalCount = payload->totalCount;
    page.hasMore = catalogHasMore(payload->hasMore, payload->totalCount, offset, payload->projects.size());
    co_return page;
}

QCoro::Task<std::optional<LatestPayload>> fetchRevision(CancelToken token, BackendEndpoint* backend, QString projectID,
                                                        qint64 revision)
{
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    if (!connection)
        co_return std::nullopt;
    const std::optional<QUrl> url = resultsRevisionURL(*connection, projectID, revision);
    if (!url)
        co_return std::nullopt;
    const BackendRequest request = resultsRequest(*connection, *url, "GET");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonObject> object = successfulResultsObject(reply);
    if (!object)
        co_return std::nullopt;
    co_return LatestPayload::fromJson(*object);
}

QCoro::Task<CommitFenceResult> commit(CancelToken token, BackendEndpoint* backend, QString threadID, QString title,
                                      QString contentType, QString content, std::optional<QString> conversationTitle,
                                      std::optional<QString> projectID)
{
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    if (!connection)
        co_return commitFailure(resultsText("Backend not ready.", "Results fence commit failure when backend unavailable"));
    const QString kind = contentType.trimmed().toLower();
    QString source;
    QString contentKey;
    if (kind == QLatin1String("html")) {
        source = QStringLiteral("html_fence");
        contentKey = QStringLiteral("inline_html");
    } else if (kind == QLatin1String("markdown")) {
        source = QStringLiteral("markdown_fence");
        contentKey = QStringLiteral("inline_markdown");
    } else if (kind == QLatin1String("text")) {
        source = QStringLiteral("text_fence");
        contentKey = QStringLiteral("inline_body");
    } else {
        co_return commitFailure(
            resultsText("Unsupported deliverable type.", "Results fence commit failure for unknown content type"));
    }
    QJsonObject body{{QStringLiteral("thread_id"), threadID},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("content_type"), kind},
                     {QStringLiteral("source"), source},
                     {contentKey, content}};
    if (conversationTitle && !conversationTitle->isEmpty())
        body.insert(QStringLiteral("conversation_title"), *conversationTitle);
    if (projectID && !projectID->isEmpty())
        body.insert(QStringLiteral("project_id"), *projectID);
    const std::optional<QUrl> url = backendURL(QStringLiteral("results/commit"), std::optional<QUrl>(connection->baseURL));
    if (!url)
        co_return commitFailure(resultsText("Backend not ready.", "Results fence commit failure when backend unavailable"));
    BackendRequest request = resultsRequest(*connection, *url, "POST");
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        co_return commitFailure(resultsText("Network error while saving.", "Results fence commit network failure"));
    if (!reply.isSuccess())
        co_return commitFailure(serverErrorText(reply.data.value_or(QByteArray())));
    const std::optional<QJsonObject> object = successfulResultsObject(reply);
    std::optional<CommitResponse> response;
    if (object)
        response = CommitResponse::fromJson(*object);
    if (!response)
        co_return commitFailure(resultsText("Network error while saving.", "Results fence commit network failure"));
    CommitFenceResult result;
    result.payload = LatestPayload{response->project, response->revision};
    result.deduped = response->deduped.value_or(false);
    co_return result;
}

QCoro::Task<bool> deleteRevision(CancelToken token, BackendEndpoint* backend, QString projectID, qint64 revision)
{
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    if (!connection)
        co_return false;
    const std::optional<QUrl> url = resultsRevisionURL(*connection, projectID, revision);
    if (!url)
        co_return false;
    const BackendRequest request = resultsRequest(*connection, *url, "DELETE");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    co_return reply.isSuccess();
}

QCoro::Task<bool> deleteProject(CancelToken token, BackendEndpoint* backend, QString projectID)
{
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    if (!connection)
        co_return false;
    const std::optional<QUrl> url = resultsProjectURL(*connection, projectID);
    if (!url)
        co_return false;
    const BackendRequest request = resultsRequest(*connection, *url, "DELETE");
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    co_return reply.isSuccess();
}

QCoro::Task<RenameProjectResult> renameProject(CancelToken token, BackendEndpoint* backend, QString projectID,
                                               QString title)
{
    const std::optional<BackendConnection> connection = readyResultsConnection(backend);
    if (!connection)
        co_return renameFailure(resultsText("Backend not ready.", "Results rename failure when backend unavailable"));
    const std::optional<QUrl> url = resultsProjectURL(*connection, projectID);
    if (!url)
        co_return renameFailure(resultsText("Network error while renaming.", "Results rename network failure"));
    BackendRequest request = resultsRequest(*connection, *url, "PATCH");
    request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("title"), title}}).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        co_return renameFailure(resultsText("Network error while renaming.", "Results rename network failure"));
    if (!reply.isSuccess()) {
        const std::optional<QString> serverText = serverErrorText(reply.data.value_or(QByteArray()));
        if (serverText)
            co_return renameFailure(*serverText);
        co_return renameFailure(resultsText("Couldn't rename project.", "Results rename HTTP failure"));
    }
    const std::optional<QJsonObject> object = successfulResultsObject(reply);
    std::optional<RenamePayload> payload;
    if (object)
        payload = RenamePayload::fromJson(*object);
    if (!payload)
        co_return renameFailure(resultsText("Couldn't read rename response.", "Results rename decode failure"));
    RenameProjectResult result;
    result.project = payload->project;
    co_return result;
}

} // namespace ResultsCommitClient
