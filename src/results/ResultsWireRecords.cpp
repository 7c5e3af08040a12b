#include "results/ResultsWireRecords.h"

#include "platform/JsonMembers.h"

#include <QJsonValue>

namespace ResultsCommitClient {

namespace {

// A required nested record: missing, null, not an object or unreadable all fail.
template<typename T>
std::optional<T> requiredResultsRecord(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return T::fromJson(value.toObject());
}

template<typename T>
std::optional<QList<T>> requiredResultsRecordList(const QJsonObject& object, const QString& key)
{
    std::optional<QList<T>> list;
    if (!readOptionalObjectListMember<T>(object, key, list, [](const QJsonObject& element) { return T::fromJson(element); }))
        return std::nullopt;
    return list;
}

} // namespace

std::optional<ProjectInfo> ProjectInfo::fromJson(const QJsonObject& object)
{
    ProjectInfo project;
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    project.id = *id;
    if (!readOptionalStringMember(object, QStringLiteral("title"), project.title)
        || !readOptionalStringMember(object, QStringLiteral("thread_id"), project.threadId)
        || !readOptionalInt64Member(object, QStringLiteral("latest_revision"), project.latestRevision)
        || !readOptionalInt64Member(object, QStringLiteral("revision_count"), project.revisionCount)
        || !readOptionalStringMember(object, QStringLiteral("updated_at"), project.updatedAt))
        return std::nullopt;
    return project;
}

std::optional<RevisionInfo> RevisionInfo::fromJson(const QJsonObject& object)
{
    const std::optional<qint64> number = requiredInt64Member(object, QStringLiteral("number"));
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    const std::optional<QString> contentType = requiredStringMember(object, QStringLiteral("content_type"));
    const std::optional<QString> relpath = requiredStringMember(object, QStringLiteral("artifact_relpath"));
    if (!number || !title || !contentType || !relpath)
        return std::nullopt;
    RevisionInfo revision;
    revision.number = *number;
    revision.title = *title;
    revision.contentType = *contentType;
    revision.artifactRelpath = *relpath;
    if (!readOptionalStringMember(object, QStringLiteral("content_hash"), revision.contentHash)
        || !readOptionalStringMember(object, QStringLiteral("created_at"), revision.createdAt))
        return std::nullopt;
    return revision;
}

std::optional<LatestPayload> LatestPayload::fromJson(const QJsonObject& object)
{
    const std::optional<ProjectInfo> project = requiredResultsRecord<ProjectInfo>(object, QStringLiteral("project"));
    const std::optional<RevisionInfo> revision = requiredResultsRecord<RevisionInfo>(object, QStringLiteral("revision"));
    if (!project || !revision)
        return std::nullopt;
    return LatestPayload{*project, *revision};
}

std::optional<ProjectPayload> ProjectPayload::fromJson(const QJsonObject& object)
{
    const std::optional<ProjectInfo> project = requiredResultsRecord<ProjectInfo>(object, QStringLiteral("project"));
    const std::optional<QList<RevisionInfo>> revisions =
        requiredResultsRecordList<RevisionInfo>(object, QStringLiteral("revisions"));
    if (!project || !revisions)
        return std::nullopt;
    return ProjectPayload{*project, *revisions};
}

std::optional<CatalogProjectRow> CatalogProjectRow::fromJson(const QJsonObject& object)
{
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    const std::optional<QString> threadId = requiredStringMember(object, QStringLiteral("thread_id"));
    const std::optional<QString> title = requiredStringMember(object, QStringLiteral("title"));
    const std::optional<qint64> latest = requiredInt64Member(object, QStringLiteral("latest_revision"));
    const std::optional<qint64> count = requiredInt64Member(object, QStringLiteral("revision_count"));
    const std::optional<QString> updatedAt = requiredStringMember(object, QStringLiteral("updated_at"));
    if (!id || !threadId || !title || !latest || !count || !updatedAt)
        return std::nullopt;
    return CatalogProjectRow{*id, *threadId, *title, *latest, *count, *updatedAt};
}

std::optional<CatalogPayload> CatalogPayload::fromJson(const QJsonObject& object)
{
    const std::optional<QList<CatalogProjectRow>> rows =
        requiredResultsRecordList<CatalogProjectRow>(object, QStringLiteral("projects"));
    if (!rows)
        return std::nullopt;
    CatalogPayload page;
    page.projects = *rows;
    if (!readOptionalInt64Member(object, QStringLiteral("total_count"), page.totalCount)
        || !readOptionalBoolMember(object, QStringLiteral("has_more"), page.hasMore))
        return std::nullopt;
    return page;
}

std::optional<CommitResponse> CommitResponse::fromJson(const QJsonObject& object)
{
    const std::optional<ProjectInfo> project = requiredResultsRecord<ProjectInfo>(object, QStringLiteral("project"));
    const std::optional<RevisionInfo> revision = requiredResultsRecord<RevisionInfo>(object, QStringLiteral("revision"));
    if (!project || !revision)
        return std::nullopt;
    CommitResponse response{*project, *revision, std::nullopt};
    if (!readOptionalBoolMember(object, QStringLiteral("deduped"), response.deduped))
        return std::nullopt;
    return response;
}

std::optional<RenamePayload> RenamePayload::fromJson(const QJsonObject& object)
{
    const std::optional<ProjectInfo> project = requiredResultsRecord<ProjectInfo>(object, QStringLiteral("project"));
    if (!project)
        return std::nullopt;
    return RenamePayload{*project};
}

const QSet<QString>& supportedContentTypes()
{
    static const QSet<QString> types{QStringLiteral("markdown"), QStringLiteral("text"), QStringLiteral("html")};
    return types;
}

} // namespace ResultsCommitClient

ResultsProjectSummary ResultsProjectSummary::fromCatalogRow(const ResultsCommitClient::CatalogProjectRow& row)
{
    return ResultsProjectSummary{row.id, row.threadId, row.title, row.latestRevision, row.revisionCount, row.updatedAt};
}
