#include "results/ResultsFolder.h"

#include "app/KavoDocumentsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

bool isResultsPathInside(const QString& path, const QString& root)
{
    return path.startsWith(root + u'/');
}

} // namespace

QString resultsFolderPath()
{
    return kavoDocumentsFolder() + QStringLiteral("/Results");
}

std::optional<QUrl> resultsFileURL(const QString& relativePath)
{
    const QString root = resultsFolderPath();
    const QString candidate = QDir::cleanPath(root + u'/' + relativePath);
    if (!isResultsPathInside(candidate, root))
        return std::nullopt;
    // A link inside the folder must not lead out of it.
    const QFileInfo info(candidate);
    if (info.exists()) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (canonicalRoot.isEmpty() || !isResultsPathInside(info.canonicalFilePath(), canonicalRoot))
            return std::nullopt;
    }
    return QUrl::fromLocalFile(candidate);
}

bool isResultsFilePresent(const QUrl& location)
{
    return location.isLocalFile() && QFileInfo::exists(location.toLocalFile());
}

std::optional<DisplayWindowItem> makeCommittedItem(const ResultsCommitClient::ProjectInfo& project,
                                                   const ResultsCommitClient::RevisionInfo& revision,
                                                   const QString& authToken)
{
    const std::optional<QUrl> location = resultsFileURL(revision.artifactRelpath);
    if (!location || !isResultsFilePresent(*location))
        return std::nullopt;
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.url = *location;
    item.committedArtifactURL = *location;
    item.contentType = revision.contentType;
    item.title = revision.title;
    item.authToken = authToken;
    item.projectID = project.id;
    item.revisionNumber = int(revision.number);
    item.revisionCount = int(project.revisionCount.value_or(revision.number));
    item.projectTitle = project.title.value_or(QStringLiteral("Results"));
    item.contentHash = revision.contentHash;
    return item;
}

std::optional<DisplayWindowItem> makeCommittedItem(const ResultsCommitClient::LatestPayload& payload,
                                                   const QString& authToken)
{
    return makeCommittedItem(payload.project, payload.revision, authToken);
}

QList<ResultsRevisionSummary> existingRevisionSummaries(const ResultsCommitClient::ProjectPayload& payload)
{
    QList<ResultsRevisionSummary> summaries;
    for (const ResultsCommitClient::RevisionInfo& revision : payload.revisions) {
        const std::optional<QUrl> location = resultsFileURL(revision.artifactRelpath);
        if (!location || !isResultsFilePresent(*location))
            continue;
        summaries.append(ResultsRevisionSummary{revision.number, revision.title, revision.contentType,
                                                revision.createdAt, revision.artifactRelpath});
    }
    return summaries;
}
