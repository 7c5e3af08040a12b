#pragma once

#include "app/DisplayWindowItem.h"
#include "results/ResultsWireRecords.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The local results folder, ~/Documents/Kavo/Results, where the backend keeps every revision's
// artifact file. Only read here: nothing is created, written or removed.

// The folder itself, normalised (it need not exist).
QString resultsFolderPath();

// The file location of an artifact path relative to the folder, or nothing when the path would
// leave it: ".." is resolved first, a leading "/" stays below the folder, the folder itself is
// refused, and an existing path that a symbolic link carries outside the folder is refused too.
std::optional<QUrl> resultsFileURL(const QString& relativePath);

// Whether something exists at the location (a folder counts; a broken link does not).
bool isResultsFilePresent(const QUrl& location);

// The display item of a committed revision whose artifact file is present; nothing otherwise.
std::optional<DisplayWindowItem> makeCommittedItem(const ResultsCommitClient::ProjectInfo& project,
                                                   const ResultsCommitClient::RevisionInfo& revision,
                                                   const QString& authToken);
std::optional<DisplayWindowItem> makeCommittedItem(const ResultsCommitClient::LatestPayload& payload,
                                                   const QString& authToken);

// The reply's revisions whose artifact files are present, in reply order.
QList<ResultsRevisionSummary> existingRevisionSummaries(const ResultsCommitClient::ProjectPayload& payload);
