#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The records of the backend's results endpoints, read strictly: a member of the wrong type,
// also an optional one, makes the whole record unreadable; unlisted keys are ignored.
namespace ResultsCommitClient {

struct ProjectInfo
{
    QString id;
    std::optional<QString> title;
    std::optional<QString> threadId;
    std::optional<qint64> latestRevision;
    std::optional<qint64> revisionCount;
    std::optional<QString> updatedAt;

    bool operator==(const ProjectInfo&) const = default;
    static std::optional<ProjectInfo> fromJson(const QJsonObject& object);
};

struct RevisionInfo
{
    qint64 number = 0;
    QString title;
    QString contentType;
    QString artifactRelpath;
    std::optional<QString> contentHash;
    std::optional<QString> createdAt;

    bool operator==(const RevisionInfo&) const = default;
    static std::optional<RevisionInfo> fromJson(const QJsonObject& object);
};

// The reply of the latest-revision and one-revision reads.
struct LatestPayload
{
    ProjectInfo project;
    RevisionInfo revision;

    bool operator==(const LatestPayload&) const = default;
    static std::optional<LatestPayload> fromJson(const QJsonObject& object);
};

struct ProjectPayload
{
    ProjectInfo project;
    QList<RevisionInfo> revisions;

    bool operator==(const ProjectPayload&) const = default;
    static std::optional<ProjectPayload> fromJson(const QJsonObject& object);
};

// One catalog row: the project keys, every one required.
struct CatalogProjectRow
{
    QString id;
    QString threadId;
    QString title;
    qint64 latestRevision = 0;
    qint64 revisionCount = 0;
    QString updatedAt;

    bool operator==(const CatalogProjectRow&) const = default;
    static std::optional<CatalogProjectRow> fromJson(const QJsonObject& object);
};

struct CatalogPayload
{
    QList<CatalogProjectRow> projects;
    std::optional<qint64> totalCount;
    std::optional<bool> hasMore;

    static std::optional<CatalogPayload> fromJson(const QJsonObject& object);
};

struct CommitResponse
{
    ProjectInfo project;
    RevisionInfo revision;
    std::optional<bool> deduped;

    static std::optional<CommitResponse> fromJson(const QJsonObject& object);
};

struct RenamePayload
{
    ProjectInfo project;

    static std::optional<RenamePayload> fromJson(const QJsonObject& object);
};

// The content types a deliverable can be committed as: "markdown", "text" and "html".
const QSet<QString>& supportedContentTypes();

} // namespace ResultsCommitClient

// One project of the Results catalog.
struct ResultsProjectSummary
{
    QString id;
    QString threadID;
    QString title;
    qint64 latestRevision = 0;
    qint64 revisionCount = 0;
    QString updatedAt;

    bool operator==(const ResultsProjectSummary&) const = default;
    static ResultsProjectSummary fromCatalogRow(const ResultsCommitClient::CatalogProjectRow& row);
};

// One revision of the viewed project whose artifact file is present.
struct ResultsRevisionSummary
{
    qint64 number = 0;
    QString title;
    QString contentType;
    std::optional<QString> createdAt;
    QString artifactRelpath;

    bool operator==(const ResultsRevisionSummary&) const = default;
};

// What a commit came to: the stored project and revision, or a user text (possibly none when
// the server refused without saying why).
struct CommitFenceResult
{
    std::optional<ResultsCommitClient::LatestPayload> payload;
    bool deduped = false;
    std::optional<QString> errorMessage;
};

struct RenameProjectResult
{
    std::optional<ResultsCommitClient::ProjectInfo> project;
    std::optional<QString> errorMessage;
};
