#include "knowledge/KnowledgeFolderPhase.h"

#include "text/GraphemeText.h"

#include <QChar>
#include <QCoreApplication>
#include <QDir>
#include <QLatin1String>

namespace {

QString folderPhaseWord(const QString& text)
{
    return text.trimmed().toLower();
}

bool isReadySearchState(const QString& state)
{
    return state == QLatin1String("ready") || state == QLatin1String("fts_only");
}

// Search is still being built: unknown when nothing is known of it yet.
KnowledgeFolderPhase buildingPhase(const QString& state)
{
    if (state.isEmpty() || state == QLatin1String("unknown"))
        return KnowledgeFolderPhase::unknown;
    return KnowledgeFolderPhase::preparingSearch;
}

KnowledgeFolderPhase settledPhase(const KnowledgeStoreConsistency& consistency)
{
    if (consistency.consistent)
        return KnowledgeFolderPhase::ready;
    if (consistency.recommendedAction == QLatin1String("rebuild_graph")
        || consistency.recommendedAction == QLatin1String("reindex_search"))
        return KnowledgeFolderPhase::needsReconcile;
    return KnowledgeFolderPhase::preparingSearch;
}

constexpr qsizetype kKnowledgeErrorDisplayLimit = 160;

} // namespace

QList<KnowledgeFolderPhase> knowledgeFolderPhaseAllCases()
{
    return {KnowledgeFolderPhase::adding, KnowledgeFolderPhase::upgradingSummaries, KnowledgeFolderPhase::partial,
        KnowledgeFolderPhase::failed, KnowledgeFolderPhase::preparingSearch, KnowledgeFolderPhase::needsReconcile,
        KnowledgeFolderPhase::empty, KnowledgeFolderPhase::ready, KnowledgeFolderPhase::unknown};
}

KnowledgeFolderPhase knowledgeFolderPhase(const KnowledgeCorpusRow& row, bool pausing,
    const std::optional<QString>& jobKind, bool summaryUpgradeRunning)
{
    const QString digest = folderPhaseWord(row.digestStatus);
    const QString state = folderPhaseWord(row.semanticIndexState);

    if (folderPhaseWord(jobKind.value_or(QString())) == QLatin1String("summary_upgrade") && summaryUpgradeRunning)
        return KnowledgeFolderPhase::upgradingSummaries;
    if (pausing || digest == QLatin1String("running"))
        return KnowledgeFolderPhase::adding;
    if (digest == QLatin1String("failed"))
        return KnowledgeFolderPhase::failed;
    if (digest == QLatin1String("partial") || row.resumable)
        return KnowledgeFolderPhase::partial;
    if (digest != QLatin1String("complete")) {
        if (digest.isEmpty() || digest == QLatin1String("unknown"))
            return KnowledgeFolderPhase::unknown;
        return KnowledgeFolderPhase::failed;
    }
    if (row.sourceCount < 1)
        return KnowledgeFolderPhase::empty;

    const bool rebuilding = isKnowledgeIndexRebuilding(state);
    if (!row.libraryReady) {
        if (row.searchIndexPending)
            return buildingPhase(state);
        if (state == QLatin1String("fts_only"))
            return KnowledgeFolderPhase::unknown;
        if (state == QLatin1String("ready"))
            return settledPhase(row.storeConsistency);
        return buildingPhase(state);
    }
    if (*row.libraryReady) {
        if (row.searchIndexPending || rebuilding)
            return buildingPhase(state);
        if (isReadySearchState(state))
            return settledPhase(row.storeConsistency);
        return buildingPhase(state);
    }
    if (row.searchIndexPending || rebuilding || state == QLatin1String("fts_only"))
        return buildingPhase(state);
    if (state == QLatin1String("ready")) {
        // A library not yet ready is never shown as ready, even with a consistent store.
        if (row.storeConsistency.consistent)
            return KnowledgeFolderPhase::preparingSearch;
        return settledPhase(row.storeConsistency);
    }
    return buildingPhase(state);
}

bool isKnowledgeIndexRebuilding(const QString& semanticIndexState)
{
    const QString state = semanticIndexState.toLower();
    return state == QLatin1String("vectors_missing") || state == QLatin1String("reindexing")
        || state == QLatin1String("stale_chunker") || state == QLatin1String("stale_identity");
}

bool knowledgeFolderNeedsSearchSetup(const QString& digestStatus, const QString& semanticIndexState,
    qint64 sourceCount, bool searchIndexPending)
{
    const QString state = folderPhaseWord(semanticIndexState);
    if (folderPhaseWord(digestStatus) != QLatin1String("complete") || sourceCount < 1
        || state == QLatin1String("reindexing"))
        return false;
    return searchIndexPending
        || !(state.isEmpty() || state == QLatin1String("unknown") || isReadySearchState(state));
}

bool knowledgeSearchSetupPending(std::optional<bool> searchReady, bool searchIndexPending,
    const QString& semanticIndexState)
{
    if (searchIndexPending)
        return true;
    if (searchReady)
        return !*searchReady;
    const QString state = folderPhaseWord(semanticIndexState);
    if (state.isEmpty() || state == QLatin1String("unknown"))
        return false;
    if (isKnowledgeIndexRebuilding(state))
        return true;
    return !isReadySearchState(state);
}

bool knowledgeFolderAwaitsSearch(const KnowledgeCorpusRow& row)
{
    return folderPhaseWord(row.digestStatus) == QLatin1String("complete") && row.sourceCount >= 1
        && (row.searchIndexPending || !isReadySearchState(folderPhaseWord(row.semanticIndexState)));
}

QString knowledgeErrorDisplayText(const QString& text)
{
    QString display = text.trimmed();
    if (display.isEmpty())
        return display;
    const QString home = QDir::homePath();
    if (!home.isEmpty())
        display.replace(home, QStringLiteral("~"));
    if (GraphemeText::countUpTo(display, kKnowledgeErrorDisplayLimit) <= kKnowledgeErrorDisplayLimit)
        return display;
    return GraphemeText::left(display, kKnowledgeErrorDisplayLimit) + QChar(0x2026);
}

QString knowledgeSearchEmptyStateText(const QList<KnowledgeCorpusRow>& rows, const QString& reindexLabel,
    const QString& embeddingLoadError)
{
    if (!knowledgeErrorDisplayText(embeddingLoadError).isEmpty()) {
        //: Knowledge search empty state
        return QCoreApplication::translate("KnowledgeStatus",
            "No matches yet \u2014 search setup needs attention. Open Settings \u2192 Models to check the embedding "
            "model, then try again.");
    }
    if (!reindexLabel.isEmpty()) {
        //: Knowledge search empty state
        return QCoreApplication::translate("KnowledgeStatus",
            "No matches yet \u2014 Kavo is finishing search setup. Try again in a moment.");
    }
    QList<const KnowledgeCorpusRow*> awaiting;
    for (const KnowledgeCorpusRow& row : rows) {
        if (knowledgeFolderAwaitsSearch(row))
            awaiting.append(&row);
    }
    if (awaiting.size() == 1) {
        //: Knowledge search empty state
        return QCoreApplication::translate("KnowledgeStatus",
            "No matches yet \u2014 Kavo is finishing search setup for \u201C%1\u201D. This usually completes in the "
            "background.")
            .arg(awaiting.front()->label);
    }
    if (awaiting.size() > 1) {
        //: Knowledge search empty state
        return QCoreApplication::translate("KnowledgeStatus",
            "No matches yet \u2014 Kavo is finishing search setup for %1 libraries. Try again in a moment.")
            .arg(awaiting.size());
    }
    //: Knowledge search empty state
    return QCoreApplication::translate("KnowledgeStatus",
        "No matches yet \u2014 if you recently added documents, search setup may still be running. Try again in a "
        "moment.");
}

QString knowledgeStoreDriftText(const QString& recommendedAction)
{
    if (recommendedAction == QLatin1String("reindex_search")) {
        //: Knowledge store drift detail
        return QCoreApplication::translate("KnowledgeStatus",
            "Search is behind your studied notes. Reconcile rebuilds the search index.");
    }
    if (recommendedAction == QLatin1String("rebuild_graph")) {
        //: Knowledge store drift detail
        return QCoreApplication::translate("KnowledgeStatus",
            "Related links are out of sync with search. Reconcile rebuilds them.");
    }
    if (recommendedAction == QLatin1String("wait")) {
        //: Knowledge store drift detail
        return QCoreApplication::translate("KnowledgeStatus",
            "Search setup is already running \u2014 this clears on its own.");
    }
    return {};
}

QString knowledgeDocumentCountLabel(qint64 count)
{
    if (count == 1) {
        //: Knowledge document count, singular
        return QCoreApplication::translate("KnowledgeStatus", "1 document");
    }
    //: Knowledge document count, plural
    return QCoreApplication::translate("KnowledgeStatus", "%1 documents").arg(count);
}
