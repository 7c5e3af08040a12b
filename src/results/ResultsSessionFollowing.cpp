#include "results/ResultsSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "chat/engine/ChatEventPayload.h"
#include "platform/Sha256HexDigits.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <chrono>

namespace {

constexpr int kResultsPollAttempts = 8;
constexpr std::chrono::milliseconds kResultsPollInterval{250};

bool resultsBackendIsReady(BackendEndpoint* backend)
{
    return backend && endpointState(backend).isReady();
}

// The backend's content hash of an inline deliverable: SHA-256 of its body alone.
std::optional<QString> resultsInlineContentHash(const DisplayWindowItem& item)
{
    if (item.contentHash && !item.contentHash->trimmed().isEmpty())
        return item.contentHash->trimmed().toLower();
    if (!item.inlineHTML)
        return std::nullopt;
    return sha256HexDigits(QCryptographicHash::hash(item.inlineHTML->toUtf8(), QCryptographicHash::Sha256))
        .join(QString());
}

} // namespace

quint64 ResultsSession::nextHydrateGeneration(const QString& threadID)
{
    const quint64 next = m_hydrateGeneration.value(threadID, 0) + 1;
    m_hydrateGeneration.insert(threadID, next);
    return next;
}

void ResultsSession::bindThread(const QString& threadID, PythonBackend* backend)
{
    bindThread(threadID, endpointOf(backend));
}

void ResultsSession::bindThread(const QString& threadID, BackendEndpoint* backend)
{
    const QString trimmed = threadID.trimmed();
    if (trimmed == m_boundThreadID)
        return;
    m_boundThreadID = trimmed;
    // What was shown for the previous conversation goes, with every load still under way for it.
    m_viewingProjectID.reset();
    m_hydrateTask.cancel();
    m_manifestTask.cancel();
    m_projectLoadTask.cancel();
    m_selectTask.cancel();
    m_commitTask.cancel();
    m_projectLoad.m_isLoadingProject = false;
    m_projectLoad.m_isLoadingRevision = false;
    m_selectedRevisionNumber.reset();
    m_revisionSummaries.clear();
    m_projectLoad.m_projectLoadError.reset();
    m_projectLoad.m_revisionLoadNotice.reset();
    m_commitState = ResultsCommitState::idle;
    m_commitError.reset();
    const bool wasPending = m_boundPendingUnseenInline;
    m_boundPendingUnseenInline = false;
    m_manifestLoadError.reset();
    nextHydrateGeneration(trimmed);
    restoreBoundPendingInline(trimmed);
    if (!trimmed.isEmpty()) {
        m_current = latestItem(trimmed);
        showRevisionHeader(m_current);
        if (resultsBackendIsReady(backend)) {
            hydrate(backend, trimmed);
            refreshManifest(backend);
        }
    } else {
        m_current.reset();
        clearRevisionHeader();
    }
    if (wasPending != m_boundPendingUnseenInline)
        emit unseenChanged();
    emit sessionChanged();
    emit boundThreadChanged();
}

void ResultsSession::hydrate(BackendEndpoint* backend, const std::optional<QString>& threadID)
{
    const QString thread = threadID.value_or(m_boundThreadID).trimmed();
    if (thread.isEmpty())
        return;
    const quint64 generation = nextHydrateGeneration(thread);
    const BackendEndpointRef endpoint(backend);
    // A cancelled hydrate never resumes, so its empty reply cannot drop what another flow applied.
    m_hydrateTask.start([this, endpoint, thread, generation](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<ResultsCommitClient::LatestFetch> fetching =
            ResultsCommitClient::fetchLatestOutcome(token, endpoint.data(), thread);
        const ResultsCommitClient::LatestFetch latest = co_await token.task(std::move(fetching));
        applyHydratedLatest(latest, endpoint.data(), thread, generation);
    });
}

void ResultsSession::applyHydratedLatest(const ResultsCommitClient::LatestFetch& latest, BackendEndpoint* backend,
                                         const QString& threadID, quint64 generation)
{
    std::optional<DisplayWindowItem> item;
    if (latest.payload && backend)
        item = makeCommittedItem(*latest.payload, endpointAuthToken(backend));
    if (m_hydrateGeneration.value(threadID) != generation)
        return;
    if (item) {
        const auto known = m_lastKnownRevisionNumber.constFind(threadID);
        const bool isNew = known != m_lastKnownRevisionNumber.constEnd()
                           && (!item->revisionNumber || *item->revisionNumber != *known);
        if (item->revisionNumber) {
            const qint64 revision = *item->revisionNumber;
            m_lastKnownRevisionNumber.insert(threadID, revision);
            if (item->projectID)
                flagArrivedRevisionUnseen(*item->projectID, threadID, revision);
        }
        settlePendingInline(threadID, isNew);
        applyLatestItem(*item, threadID, isNew);
        if (threadID == m_boundThreadID) {
            m_commitState = ResultsCommitState::idle;
            m_commitError.reset();
        }
        if (isNew)
            loadCatalog(backend, false);
        refreshManifest(backend, item->projectID);
        emit sessionChanged();
        return;
    }
    if (threadID != m_boundThreadID || m_viewingProjectID)
        return;
    const auto stored = m_latestItemByThread.constFind(threadID);
    if (stored == m_latestItemByThread.constEnd()) {
        if (!m_selectedRevisionNumber) {
            m_current.reset();
            clearRevisionHeader();
        }
    } else if (stored->isCommittedArtifact()) {
        // A failed request says nothing about what is stored: only the backend's "none" drops it.
        if (!latest.notFound)
            return;
        m_latestItemByThread.remove(threadID);
        m_lastKnownRevisionNumber.remove(threadID);
        m_lastCommittedFenceHash.remove(threadID);
        if (!m_selectedRevisionNumber) {
            m_current.reset();
            clearRevisionHeader();
        }
        m_commitState = ResultsCommitState::idle;
        m_commitError.reset();
    } else if (!m_selectedRevisionNumber) {
        m_current = *stored;
        showRevisionHeader(m_current);
    }
    emit sessionChanged();
}

bool ResultsSession::isKnownCommittedRevision(const QString& threadID, const QString& projectID, qint64 revision) const
{
    const QString thread = threadID.trimmed();
    const QString project = projectID.trimmed();
    if (thread.isEmpty() || project.isEmpty() || revision <= 0)
        return false;
    const auto latest = m_latestItemByThread.constFind(thread);
    if (latest == m_latestItemByThread.constEnd() || !latest->isCommittedArtifact())
        return false;
    return latest->projectID == std::optional<QString>(project) && latest->revisionNumber
           && qint64(*latest->revisionNumber) == revision;
}

ResultsDisplayItemOutcome ResultsSession::receiveDisplayItem(const DisplayWindowItem& item, const QString& threadID,
                                                             BackendEndpoint* backend,
                                                             const std::optional<QString>& visibleThreadID)
{
    const QString thread = threadID.trimmed();
    if (!isValidResourceID(thread))
        return ResultsDisplayItemOutcome::rejected();
    if (item.isCommittedArtifact() && item.projectID && item.revisionNumber.value_or(0) > 0
        && isKnownCommittedRevision(thread, *item.projectID, *item.revisionNumber))
        return ResultsDisplayItemOutcome::duplicate();
    const QString visible = visibleThreadID.value_or(QString()).trimmed();
    if (!visible.isEmpty() && visible == thread && m_boundThreadID != thread)
        bindThread(thread, backend);

    if (item.isCommittedArtifact()) {
        m_hydrateTask.cancel();
        clearPendingInline(thread);
        if (thread == m_boundThreadID)
            setBoundPendingUnseenInline(false);
        const auto known = m_lastKnownRevisionNumber.constFind(thread);
        bool isNew = true;
        if (known != m_lastKnownRevisionNumber.constEnd())
            isNew = item.revisionNumber && *item.revisionNumber != *known;
        if (item.revisionNumber)
            m_lastKnownRevisionNumber.insert(thread, *item.revisionNumber);
        const bool flagged = applyLatestItem(item, thread, isNew);
        if (thread == m_boundThreadID) {
            m_commitState = ResultsCommitState::idle;
            m_commitError.reset();
        }
        if (isNew && resultsBackendIsReady(backend))
            loadCatalog(backend, false);
        if (resultsBackendIsReady(backend))
            refreshManifest(backend, item.projectID);
        emit sessionChanged();
        return ResultsDisplayItemOutcome::taken(isNew, flagged);
    }

    m_latestItemByThread.insert(thread, item);
    if (thread == m_boundThreadID) {
        // An inline deliverable of the bound conversation takes the pane, even from a picked revision.
        m_viewingProjectID.reset();
        m_current = item;
        m_selectedRevisionNumber.reset();
        showRevisionHeader(item);
        m_commitState = ResultsCommitState::saving;
        m_commitError.reset();
        markPendingInline(thread, fenceHash(item.contentType, item.inlineHTML.value_or(QString())));
    }
    emit sessionChanged();
    pollLatestAfterInlineItem(backend, thread, resultsInlineContentHash(item));
    return ResultsDisplayItemOutcome::taken(false, false);
}

ResultsSession::IngestOutcome ResultsSession::ingestDisplayItem(const DisplayWindowItem& item, const QString& threadID,
                                                                PythonBackend* backend,
                                                                const std::optional<QString>& selectedThreadID)
{
    const ResultsDisplayItemOutcome outcome =
        receiveDisplayItem(item, threadID, endpointOf(backend), selectedThreadID);
    IngestOutcome old;
    old.refusedThread = outcome.kind == ResultsDisplayItemOutcome::Kind::rejected;
    old.duplicate = outcome.kind == ResultsDisplayItemOutcome::Kind::duplicate;
    old.newCommittedRevision = outcome.isNewRevision;
    old.newlyMarkedUnseen = outcome.flaggedUnseen;
    return old;
}

void ResultsSession::pollLatestAfterInlineItem(BackendEndpoint* backend, const QString& threadID,
                                               const std::optional<QString>& inlineContentHash)
{
    const QString thread = threadID.trimmed();
    m_hydrateTask.cancel();
    const quint64 generation = nextHydrateGeneration(thread);
    const BackendEndpointRef endpoint(backend);
    const std::optional<qint64> knownBefore = m_lastKnownRevisionNumber.contains(thread)
                                                  ? std::optional<qint64>(m_lastKnownRevisionNumber.value(thread))
                                                  : std::nullopt;
    // Only a revision newer than the one known, or one holding the inline content, is this
    // item's commit; an older revision still stored would otherwise end the poll at once.
    const auto isThisCommit = [knownBefore, inlineContentHash](const DisplayWindowItem& candidate) {
        if (inlineContentHash && candidate.contentHash
            && candidate.contentHash->trimmed().toLower() == *inlineContentHash)
            return true;
        if (knownBefore)
            return candidate.revisionNumber && *candidate.revisionNumber > *knownBefore;
        return !inlineContentHash;
    };
    m_hydrateTask.start([this, endpoint, thread, generation, isThisCommit](CancelToken token) -> QCoro::Task<> {
        int failures = 0;
        for (;;) {
            co_await token.sleep(kResultsPollInterval);
            QCoro::Task<std::optional<ResultsCommitClient::LatestPayload>> fetching =
                ResultsCommitClient::fetchLatest(token, endpoint.data(), thread);
            const std::optional<ResultsCommitClient::LatestPayload> latest = co_await token.task(std::move(fetching));
            std::optional<DisplayWindowItem> item;
            if (latest && endpoint)
                item = makeCommittedItem(*latest, endpointAuthToken(endpoint));
            if (item && isThisCommit(*item)) {
                if (m_hydrateGeneration.value(thread) == generation)
                    applyPolledItem(*item, endpoint.data(), thread);
                co_return;
            }
            if (++failures < kResultsPollAttempts)
                continue;
            if (thread != m_boundThreadID || m_hydrateGeneration.value(thread) != generation)
                co_return;
            QCoro::Task<std::optional<ResultsCommitClient::LatestPayload>> finalFetching =
                ResultsCommitClient::fetchLatest(token, endpoint.data(), thread);
            const std::optional<ResultsCommitClient::LatestPayload> last = co_await token.task(std::move(finalFetching));
            std::optional<DisplayWindowItem> lastItem;
            if (last && endpoint)
                lastItem = makeCommittedItem(*last, endpointAuthToken(endpoint));
            if (lastItem && isThisCommit(*lastItem)) {
                applyPolledItem(*lastItem, endpoint.data(), thread);
                m_commitState = ResultsCommitState::idle;
                m_commitError.reset();
            } else {
                m_commitState = ResultsCommitState::failed;
                m_commitError = QCoreApplication::translate("ResultsSession", "Couldn't save to Results.",
                                                            "Results generic save failure");
            }
            emit sessionChanged();
            co_return;
        }
    });
}

void ResultsSession::applyPolledItem(const DisplayWindowItem& item, BackendEndpoint* backend, const QString& threadID)
{
    const auto known = m_lastKnownRevisionNumber.constFind(threadID);
    bool isNew = true;
    if (known != m_lastKnownRevisionNumber.constEnd())
        isNew = !item.revisionNumber || *item.revisionNumber != *known;
    settlePendingInline(threadID, isNew);
    if (item.revisionNumber)
        m_lastKnownRevisionNumber.insert(threadID, *item.revisionNumber);
    applyLatestItem(item, threadID, isNew);
    if (threadID == m_boundThreadID) {
        m_commitState = ResultsCommitState::idle;
        m_commitError.reset();
    }
    if (isNew)
        loadCatalog(backend, false);
    refreshManifest(backend, item.projectID);
    emit sessionChanged();
}
