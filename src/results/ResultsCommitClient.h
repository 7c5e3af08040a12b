#pragma once

#include "platform/OwnedTask.h"
#include "results/ResultsWireRecords.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class BackendEndpoint;

// The only code that talks to the backend's results endpoints. Every call reads the
// supervisor's state, base URL and token when it runs and fails at once unless the backend is
// ready; it sends at most one request and never retries. Reads report nothing on any failure,
// deletes false; commit and rename carry a user text.
namespace ResultsCommitClient {

inline constexpr std::chrono::milliseconds kRequestTimeout{60000};

// One page of the catalog.
struct CatalogPage
{
    QList<ResultsProjectSummary> projects;
    std::optional<qint64> totalCount;
    bool hasMore = false;
};

// A conversation's newest revision, with whether the backend said it has none (404): only that
// answer tells that a deliverable shown before is gone; any other failure says nothing.
struct LatestFetch
{
    std::optional<LatestPayload> payload;
    bool notFound = false;
};

QCoro::Task<std::optional<LatestPayload>> fetchLatest(CancelToken token, BackendEndpoint* backend, QString threadID);
QCoro::Task<LatestFetch> fetchLatestOutcome(CancelToken token, BackendEndpoint* backend, QString threadID);
QCoro::Task<std::optional<ProjectPayload>> fetchProject(CancelToken token, BackendEndpoint* backend, QString projectID);
QCoro::Task<std::optional<CatalogPage>> fetchCatalog(CancelToken token, BackendEndpoint* backend, qint64 limit,
                                                     qint64 offset, std::optional<QString> query);
QCoro::Task<std::optional<LatestPayload>> fetchRevision(CancelToken token, BackendEndpoint* backend, QString projectID,
                                                        qint64 revision);
QCoro::Task<CommitFenceResult> commit(CancelToken token, BackendEndpoint* backend, QString threadID, QString title,
                                      QString contentType, QString content, std::optional<QString> conversationTitle,
                                      std::optional<QString> projectID);
QCoro::Task<bool> deleteRevision(CancelToken token, BackendEndpoint* backend, QString projectID, qint64 revision);
QCoro::Task<bool> deleteProject(CancelToken token, BackendEndpoint* backend, QString projectID);
QCoro::Task<RenameProjectResult> renameProject(CancelToken token, BackendEndpoint* backend, QString projectID,
                                               QString title);

// The title trimmed when that leaves text, else the fallback trimmed.
QString resolveTitle(const std::optional<QString>& title, const QString& fallback);
// A revision number as a path segment: at least three digits, zero-padded ("007", "1234").
QString revisionSegment(qint64 revision);
// The trimmed "error" text of an error body; nothing for any other body or a blank text.
std::optional<QString> serverErrorText(const QByteArray& body);
// The "has_more" of a page, else whether offset plus rows falls short of "total_count".
bool catalogHasMore(const std::optional<bool>& hasMore, const std::optional<qint64>& totalCount, qint64 offset,
                    qint64 rowCount);

} // namespace ResultsCommitClient
