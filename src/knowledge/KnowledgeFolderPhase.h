#pragma once

#include "knowledge/KnowledgeCorpusRow.h"

#include <QList>
#include <QString>

#include <optional>

// Where a folder stands, from its row and the running jobs.
enum class KnowledgeFolderPhase {
    adding,             // documents are being added, or the folder is pausing
    upgradingSummaries, // a summary upgrade runs
    partial,            // adding stopped part-way
    failed,             // adding failed, or an unknown digest word
    preparingSearch,    // documents in, search index building or catching up
    needsReconcile,     // drifted; the backend recommends rebuilding links or the index
    empty,              // digested, no documents
    ready,              // digested, searchable and consistent
    unknown             // digest or search state not known
};

QList<KnowledgeFolderPhase> knowledgeFolderPhaseAllCases();

// The phase: a running summary upgrade, pausing, then the digest status, the document count and
// the search state with the library's readiness and the store's consistency.
KnowledgeFolderPhase knowledgeFolderPhase(const KnowledgeCorpusRow& row, bool pausing,
    const std::optional<QString>& jobKind, bool summaryUpgradeRunning);

// "vectors_missing", "reindexing", "stale_chunker" or "stale_identity" (lower-cased, untrimmed).
bool isKnowledgeIndexRebuilding(const QString& semanticIndexState);

bool knowledgeFolderNeedsSearchSetup(const QString& digestStatus, const QString& semanticIndexState,
    qint64 sourceCount, bool searchIndexPending);

bool knowledgeSearchSetupPending(std::optional<bool> searchReady, bool searchIndexPending,
    const QString& semanticIndexState);

// A digested folder with documents whose search index is pending or not yet ready.
bool knowledgeFolderAwaitsSearch(const KnowledgeCorpusRow& row);

// Trimmed, the home folder shown as "~", cut to 160 characters and "…".
QString knowledgeErrorDisplayText(const QString& text);

// The empty-search text while search setup may still run.
QString knowledgeSearchEmptyStateText(const QList<KnowledgeCorpusRow>& rows, const QString& reindexLabel,
    const QString& embeddingLoadError);

// What a store drift means for the user; empty for "none" and unknown actions.
QString knowledgeStoreDriftText(const QString& recommendedAction);

// "1 document", else "N documents" (0 and negative counts too).
QString knowledgeDocumentCountLabel(qint64 count);
