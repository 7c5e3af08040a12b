#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeJsonValues.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeProgressText.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace {

// A text member, or the empty text when it is missing or not a text.
QString folderStatusText(const QJsonObject& payload, const QString& key)
{
    return payload.value(key).toString();
}

bool folderStatusFlag(const QJsonObject& payload, const QString& key)
{
    return knowledgeJSONBool(payload.value(key)).value_or(false);
}

std::optional<bool> folderStatusOptionalFlag(const QJsonObject& payload, const QString& key)
{
    if (!payload.contains(key))
        return std::nullopt;
    return knowledgeJSONBool(payload.value(key));
}

const QString kSummaryUpgradeJobKind = QStringLiteral("summary_upgrade");

} // namespace

QCoro::Task<> KnowledgeLibraryViewModel::applyFolderStatus(CancelToken token, QString slug, bool wasRunning,
                                                           QJsonObject payload)
{
    const bool running = folderStatusFlag(payload, QStringLiteral("running"));
    const QString status = folderStatusText(payload, QStringLiteral("status")).toLower();
    QString jobKindText = folderStatusText(payload, QStringLiteral("job_kind")).trimmed();
    if (jobKindText.isEmpty())
        jobKindText = m_jobs->knowledgeJobKinds().value(slug);

    const QString codeRev = folderStatusText(payload, QStringLiteral("summary_upgrade_code_rev")).trimmed();
    if (!codeRev.isEmpty())
        m_maintenance->setSummaryUpgradeBackendRev(codeRev);

    applyFolderStatusToRow(slug, running, payload);
    if (status != u"running" && !running) {
        KnowledgeSlugSet pausing = m_jobs->pausingCorpusSlugs();
        pausing.remove(slug);
        m_jobs->setPausingCorpusSlugs(pausing);
    }

    bool runningNow = false;
    if (running) {
        const bool tokenChanged = m_jobs->applyRunningJob(slug, jobKindText, payload);
        runningNow = true;
        const bool summaryOpen = m_selectedSlug && *m_selectedSlug == slug
            && m_reader->readerTab() == KnowledgeReaderTab::synthesis && m_selectedSourceID;
        if (tokenChanged && summaryOpen) {
            const QString sourceID = *m_selectedSourceID;
            co_await token.task(m_reader->openSynthesis(token, slug, sourceID, false, 0));
        }
    } else {
        m_jobs->clearRunningStatus(slug);
        m_maintenance->forgetSummaryUpgradeProgress(slug);
        runningNow = status == u"running";
    }

    if (m_adding->highlightFirstAddProgress() && !runningNow && (status == u"complete" || status == u"failed"))
        m_adding->setHighlightFirstAddProgress(false);

    const bool finished = wasRunning && !runningNow;
    if (finished) {
        const QString summary = folderStatusText(payload, QStringLiteral("summary"));
        const QString error = folderStatusText(payload, QStringLiteral("error"));
        const QString closing = summary.isEmpty() ? error : summary;
        // The line announcing this add is over with it, pinned or not: its end takes its place,
        // as readable as the line it replaces.
        const std::optional<QString> adding = m_adding->m_addingStatusBySlug.contains(slug)
            ? std::optional<QString>(m_adding->m_addingStatusBySlug.take(slug))
            : std::nullopt;
        if (adding && statusMessage() == *adding)
            setStatusMessage(closing);
        else if (!closing.isEmpty())
            showStatusMessage(closing);
    }

    // A finished run is announced once; a running payload in between allows the next one.
    if (finished && status == u"complete" && !m_jobs->notifiedCompleteSlugs().contains(slug)
        && jobKindText != kSummaryUpgradeJobKind) {
        m_jobs->noteCompletionNotice(slug);
        const bool searchPending = folderStatusFlag(payload, QStringLiteral("search_index_pending"));
        const QString indexState = folderStatusText(payload, QStringLiteral("semantic_index_state")).trimmed().toLower();
        const bool ready = folderStatusFlag(payload, QStringLiteral("library_ready")) && !searchPending
            && parseKnowledgeStoreConsistency(payload.value(QStringLiteral("store_consistency"))).consistent
            && (indexState == u"ready" || indexState == u"fts_only");
        const bool setupNeeded = knowledgeSearchSetupPending(
            folderStatusOptionalFlag(payload, QStringLiteral("search_ready")), searchPending,
            folderStatusText(payload, QStringLiteral("semantic_index_state")));
        m_jobs->notifyDigestComplete(slug, ready);
        if (setupNeeded)
            co_await token.task(m_searchSetup->refreshEmbeddingReindexStatus(token));
    }

    if (finished) {
        co_await token.task(m_searchSetup->checkStaleness(token, slug, false));
        if (m_selectedSlug && *m_selectedSlug == slug) {
            co_await token.task(loadCatalog(token, slug));
            co_await token.task(m_reader->refreshReaderForCurrentTab(token));
        }
        co_return;
    }
    const bool selected = m_selectedSlug && *m_selectedSlug == slug;
    const std::optional<qint64> sourceCount = knowledgeJSONLenientInt(payload.value(QStringLiteral("source_count")));
    if (running && selected && sourceCount && *sourceCount != m_catalogSources.size())
        co_await token.task(loadCatalog(token, slug));
}

void KnowledgeLibraryViewModel::applyFolderStatusToRow(const QString& slug, bool running, const QJsonObject& payload)
{
    const QString status = folderStatusText(payload, QStringLiteral("status"));
    const QString jobKindText = folderStatusText(payload, QStringLiteral("job_kind")).trimmed();
    const bool summaryUpgrade = (jobKindText.isEmpty() ? m_jobs->knowledgeJobKinds().value(slug) : jobKindText)
        == kSummaryUpgradeJobKind;
    const std::optional<qint64> sourceCount = knowledgeJSONLenientInt(payload.value(QStringLiteral("source_count")));
    const std::optional<bool> libraryReady = folderStatusOptionalFlag(payload, QStringLiteral("library_ready"));
    const std::optional<bool> searchPending = folderStatusOptionalFlag(payload, QStringLiteral("search_index_pending"));

    bool searchRepairCleared = false;
    QList<KnowledgeCorpusRow> rows = m_corpora;
    for (KnowledgeCorpusRow& row : rows) {
        if (row.slug != slug)
            continue;
        if (running) {
            m_jobs->forgetCompletionNotice(slug);
            if (!summaryUpgrade) {
                row.digestStatus = QStringLiteral("running");
                row.resumable = false;
            }
            row.lastError.clear();
        } else if (!status.isEmpty()) {
            row.digestStatus = status;
        }
        if (sourceCount)
            row.sourceCount = *sourceCount;
        if (payload.contains(QStringLiteral("semantic_index_state"))) {
            const QString state = folderStatusText(payload, QStringLiteral("semantic_index_state")).trimmed();
            row.semanticIndexState = state.isEmpty() ? QStringLiteral("unknown") : state;
        }
        if (libraryReady)
            row.libraryReady = *libraryReady;
        if (!running)
            row.storeConsistency = parseKnowledgeStoreConsistency(payload.value(QStringLiteral("store_consistency")));
        if (searchPending) {
            row.searchIndexPending = *searchPending;
            searchRepairCleared = !*searchPending;
        } else if (folderStatusText(payload, QStringLiteral("semantic_index_state")).toLower() == u"ready"
                   && libraryReady == true) {
            row.searchIndexPending = false;
            searchRepairCleared = true;
        }
        if (!running) {
            const QString error = folderStatusText(payload, QStringLiteral("error"));
            if (!error.isEmpty())
                row.lastError = error;
            else if (status.toLower() != u"failed")
                row.lastError.clear();
            row.resumable = folderStatusFlag(payload, QStringLiteral("resumable"));
        }
        break;
    }
    setCorpora(rows);
    if (searchRepairCleared) {
        KnowledgeSlugSet exhausted = m_searchSetup->searchRecoveryExhaustedSlugs();
        exhausted.remove(slug);
        m_searchSetup->setSearchRecoveryExhaustedSlugs(exhausted);
        m_searchSetup->resetSearchRecoveryAttempts(slug);
    }
}

bool KnowledgeLibraryJobs::applyRunningJob(const QString& slug, const QString& jobKindText, const QJsonObject& payload)
{
    const QString progress = folderStatusText(payload, QStringLiteral("progress"));
    const QString currentFile = folderStatusText(payload, QStringLiteral("current_file"));
    const bool summaryUpgrade = jobKindText == kSummaryUpgradeJobKind;
    const std::optional<qint64> upgraded = knowledgeJSONLenientInt(payload.value(QStringLiteral("job_upgraded")));
    const std::optional<qint64> skipped = knowledgeJSONLenientInt(payload.value(QStringLiteral("job_skipped")));
    std::optional<QString> kind;
    if (!jobKindText.isEmpty())
        kind = jobKindText;

    QString line;
    if (!progress.isEmpty() || !currentFile.isEmpty())
        line = knowledgeDigestProgressText(progress, currentFile, kind, upgraded, skipped);
    else if (summaryUpgrade)
        line = KnowledgeLibraryViewModel::tr("Regenerating summaries…", "Knowledge summary upgrade progress");
    else
        line = KnowledgeLibraryViewModel::tr("Adding…", "Knowledge digest progress");
    const std::optional<double> fraction = summaryUpgrade ? knowledgeProgressFraction(progress)
                                                          : knowledgeDigestProgressFraction(progress);
    std::optional<QString> file;
    if (!currentFile.isEmpty())
        file = currentFile;
    setRunningStatus(slug, line, fraction, file, kind);

    if (!summaryUpgrade)
        return false;
    const QString pollToken = progress + QLatin1Char('|') + currentFile + QLatin1Char('|')
        + QString::number(upgraded.value_or(-1));
    return m_library.maintenance()->noteSummaryUpgradeProgress(slug, pollToken);
}

std::optional<KnowledgeFolderPhase> KnowledgeLibraryViewModel::selectedFolderStatusKind() const
{
    if (!m_selectedSlug)
        return std::nullopt;
    for (const KnowledgeCorpusRow& row : m_corpora) {
        if (row.slug == *m_selectedSlug)
            return m_jobs->folderPhase(row);
    }
    return std::nullopt;
}
