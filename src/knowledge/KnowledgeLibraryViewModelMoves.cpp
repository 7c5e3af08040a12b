#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLiveDocument.h"
#include "text/MessageLinkOpener.h"

#include <QFuture>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const QString kMoveMissingFolderText = QStringLiteral("Missing folder.");

} // namespace

QList<KnowledgeDocumentRef> KnowledgeLibraryViewModel::selectedDocumentRefs() const
{
    QList<KnowledgeDocumentRef> refs;
    for (const KnowledgeOutlineItem& item : m_outlineSelectionSet) {
        if (item.kind != KnowledgeOutlineItem::Kind::document)
            continue;
        QString title = item.sourceID;
        for (const KnowledgeSourceRow& row : sortedCatalogSources(item.slug)) {
            if (row.slug == item.sourceID) {
                title = row.filename;
                break;
            }
        }
        refs.append(KnowledgeDocumentRef{item.slug, item.sourceID, title});
    }
    return refs;
}

QList<KnowledgeDocumentRef> KnowledgeLibraryViewModel::documentRefsForDrag(const KnowledgeSourceRow& row,
                                                                          const QString& inFolder) const
{
    const KnowledgeDocumentRef own{inFolder, row.slug, row.filename};
    const QList<KnowledgeDocumentRef> selected = selectedDocumentRefs();
    if (selected.size() > 1) {
        for (const KnowledgeDocumentRef& ref : selected) {
            if (ref.corpusSlug == inFolder && ref.sourceSlug == row.slug)
                return selected;
        }
    }
    return {own};
}

QList<KnowledgeCorpusRow> KnowledgeLibraryViewModel::moveDestinations(const QList<KnowledgeDocumentRef>& refs) const
{
    QList<KnowledgeCorpusRow> rows;
    for (const KnowledgeCorpusRow& row : m_corpora) {
        const bool someElsewhere = std::any_of(refs.cbegin(), refs.cend(),
            [&row](const KnowledgeDocumentRef& ref) { return ref.corpusSlug != row.slug; });
        if (someElsewhere)
            rows.append(row);
    }
    return rows;
}

QCoro::Task<> KnowledgeLibraryViewModel::moveSelectedDocuments(CancelToken token, QList<KnowledgeDocumentRef> refs,
                                                               QString toFolder)
{
    QSet<QString> seen;
    QList<KnowledgeDocumentRef> unique;
    for (const KnowledgeDocumentRef& ref : std::as_const(refs)) {
        const QString key = ref.corpusSlug + QLatin1Char(':') + ref.sourceSlug;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(ref);
    }
    // Moved documents are selected under the ids the backend gave them.
    QSet<KnowledgeOutlineItem> selection;
    for (const KnowledgeDocumentRef& ref : std::as_const(unique)) {
        if (ref.corpusSlug == toFolder) {
            selection.insert(KnowledgeOutlineItem::document(toFolder, ref.sourceSlug));
            continue;
        }
        const std::optional<QString> movedID =
            co_await token.task(moveSourceReturningID(token, ref.corpusSlug, ref.sourceSlug, toFolder));
        if (movedID)
            selection.insert(KnowledgeOutlineItem::document(toFolder.trimmed(), *movedID));
    }
    setOutlineSelectionSet(selection);
}

QCoro::Task<> KnowledgeLibraryViewModel::moveSource(CancelToken token, QString fromFolder, QString sourceID,
                                                    QString toFolder)
{
    co_await token.task(moveSourceReturningID(token, fromFolder, sourceID, toFolder));
}

QCoro::Task<std::optional<QString>> KnowledgeLibraryViewModel::moveSourceReturningID(CancelToken token,
                                                                                    QString fromFolder,
                                                                                    QString sourceID, QString toFolder)
{
    const QString from = fromFolder.trimmed();
    const QString source = sourceID.trimmed();
    const QString to = toFolder.trimmed();
    // A changing request whose ids fail the path rule is never sent.
    if (from.isEmpty() || source.isEmpty() || to.isEmpty() || !isSafePathID(from) || !isSafePathID(source)) {
        setStatusMessage(kMoveMissingFolderText);
        co_return std::nullopt;
    }
    if (from == to)
        co_return std::nullopt;
    if (m_jobs->isFolderDigestRunning(from) || (m_selectedSlug && m_jobs->isFolderDigestRunning(*m_selectedSlug))) {
        setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return std::nullopt;
    }
    const bool followDocument = m_selectedSourceID == source && m_selectedSlug == from;
    std::optional<KnowledgeSourceRow> removed;
    if (m_selectedSlug == from)
        removed = removeCatalogSource(source);

    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(adminCredentials(token));
    if (!credentials) {
        if (removed)
            insertCatalogSourceIfMissing(*removed);
        setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return std::nullopt;
    }
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials->baseURL;
    endpoint.authToken = credentials->authToken;
    const QJsonObject body{{QStringLiteral("to"), to}};
    const QString path = QStringLiteral("/knowledge/") + from + QStringLiteral("/source/") + source + QStringLiteral("/move");
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(KnowledgeCorpusAdminClient::send(token, endpoint, path, "POST", body));
    const KnowledgeAdminReply* reply = sent.value();
    QString failure;
    std::optional<MoveDocumentResult> result;
    if (!reply) {
        failure = sent.failureText();
    } else if (reply->status == 409) {
        failure = KnowledgeCorpusAdminClient::errorMessage(reply->body)
                      .value_or(QStringLiteral("Wait for adding to finish before moving a document."));
    } else if (reply->status == 429) {
        failure = KnowledgeCorpusAdminClient::errorMessage(reply->body)
                      .value_or(QStringLiteral("Move rate limited — wait a minute and try again."));
    } else if (reply->status < 200 || reply->status > 299) {
        failure = KnowledgeCorpusAdminClient::errorMessage(reply->body).value_or(QStringLiteral("Move failed."));
    } else {
        const FolderActionResult<MoveDocumentResult> parsed = KnowledgeCorpusAdminClient::parseMoveResult(reply->body);
        if (const MoveDocumentResult* moved = parsed.value())
            result = *moved;
        else
            failure = parsed.failureText();
    }
    if (!result) {
        if (removed)
            insertCatalogSourceIfMissing(*removed);
        setStatusMessage(failure);
        co_return std::nullopt;
    }

    QString newID = result->sourceSlug;
    if (newID.isEmpty())
        newID = source;
    if (followDocument) {
        setSelectedSlug(to);
        setSelectedSourceID(newID);
    }
    m_jobs->startStatusPolling({from, to});
    co_await token.task(loadCorpora(token, true));
    // The navigator lists both folders' documents, whichever folder is selected.
    co_await token.task(refreshFolderCatalog(token, from));
    if (!followDocument)
        co_await token.task(refreshFolderCatalog(token, to));
    if (followDocument) {
        co_await token.task(selectFolder(token, to));
        setFolderExpanded(to, true);
        if (selectedFolderIsEmpty())
            m_reader->clearReader();
        else
            co_await token.task(m_reader->openSynthesis(token, to, std::nullopt, true, 0));
        co_await token.task(refreshFolderStatus(token, to));
        co_await token.task(m_searchSetup->checkStaleness(token, to, false));
        co_await token.task(m_searchSetup->refreshEmbeddingReindexStatus(token));
        m_search->normalizeSearchScope();
        syncOutlineSelection();
        co_await token.task(m_reader->selectDocument(token, to, newID, 0, false, 0, true));
    }
    co_return newID;
}

void KnowledgeLibraryViewModel::openOriginalInDefaultApp(const KnowledgeSourceRow& row)
{
    const KnowledgeLiveDocument::OpenTarget target = KnowledgeLiveDocument::openTarget(row.localPath);
    switch (target.kind) {
    case KnowledgeLiveDocument::OpenTarget::Kind::missing:
        setStatusMessage(QStringLiteral("That file is no longer on disk."));
        return;
    case KnowledgeLiveDocument::OpenTarget::Kind::empty:
        setStatusMessage(QStringLiteral("This document has no file on disk to open."));
        return;
    case KnowledgeLiveDocument::OpenTarget::Kind::open:
        // A file that could run something is only shown in the file manager.
        MessageLinkOpener::open(target.url);
        return;
    }
}

QCoro::Task<> KnowledgeLibraryViewModel::openUnifiedSearchHit(CancelToken token, KnowledgeUnifiedSearchHitRow hit)
{
    const std::optional<KnowledgeSearchHitRow> row = hit.knowledgeHitRow();
    if (row && !row->corpusSlug.trimmed().isEmpty()) {
        const KnowledgeSearchHitRow knowledgeHit = *row;
        co_await token.task(openSearchHit(token, knowledgeHit));
        co_return;
    }
    replaceStatusText(QStringLiteral("This knowledge hit is missing a library identifier."));
}

QCoro::Task<> KnowledgeLibraryViewModel::refreshLiveDocumentIfChanged(CancelToken token)
{
    if (m_reader->showingProposedOriginal() || m_liveFileRefreshInFlight)
        co_return;
    const std::optional<KnowledgeSourceRow> row = selectedSourceRow();
    if (!row)
        co_return;
    const KnowledgeLiveDocument::OpenTarget target = KnowledgeLiveDocument::openTarget(row->localPath);
    if (target.kind != KnowledgeLiveDocument::OpenTarget::Kind::open)
        co_return;
    if (KnowledgeLiveDocument::isLockedByEditor(row->localPath))
        co_return;
    m_liveFileRefreshInFlight = true;
    // Cleared however the refresh ends, cancelled included.
    const auto clearInFlight = qScopeGuard([this] { m_liveFileRefreshInFlight = false; });
    // Hashing a large file never runs on the GUI thread.
    const QString localPath = row->localPath;
    const QString recorded = row->originalSHA256;
    QFuture<bool> hashing = QtConcurrent::run(&KnowledgeLiveDocument::hasChangedOnDisk, localPath, recorded);
    const bool changed = co_await token.future(hashing);
    if (changed) {
        co_await token.task(reimportFolder(token, true, true));
        co_await token.task(m_reader->refreshReaderForCurrentTab(token));
    }
}

QCoro::Task<> KnowledgeLibraryViewModel::applyStagedDocuments(CancelToken token, QList<DocumentChangeRow> rows)
{
    m_reader->setPendingStagedDocuments(rows);
    const std::optional<KnowledgeSourceRow> selected = selectedSourceRow();
    bool proposed = false;
    if (selected) {
        proposed = std::any_of(rows.cbegin(), rows.cend(), [&selected](const DocumentChangeRow& staged) {
            return KnowledgeLiveDocument::matchesDocument(staged.name, selected->filename, selected->localPath);
        });
    }
    m_reader->setHasProposedDocument(proposed);
    co_await token.task(m_reader->loadOriginalForSelection(token));
}

QList<KnowledgeCorpusRow> KnowledgeLibraryViewModel::moveTargetFolders(const QList<KnowledgeDocumentRef>& refs) const
{
    QList<KnowledgeCorpusRow> folders;
    for (const KnowledgeCorpusRow& folder : m_corpora) {
        const bool someElsewhere = std::any_of(refs.cbegin(), refs.cend(), [&folder](const KnowledgeDocumentRef& ref) {
            return ref.corpusSlug != folder.slug;
        });
        if (someElsewhere)
            folders.append(folder);
    }
    return folders;
}
