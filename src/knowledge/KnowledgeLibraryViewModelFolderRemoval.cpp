#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryAdding.h"

#include "knowledge/KnowledgeLibraryGraph.h"

#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"

#include <algorithm>

namespace {

const QString kRemovalUnfiledSlug = QStringLiteral("unfiled");

KnowledgeCorpusAdminClient::Endpoint removalEndpoint(const KnowledgeCorpusAdminService::Credentials& credentials)
{
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials.baseURL;
    endpoint.authToken = credentials.authToken;
    return endpoint;
}

} // namespace

QCoro::Task<> KnowledgeLibraryViewModel::selectAndSettleFolder(CancelToken token, QString slug)
{
    co_await token.task(selectFolder(token, slug));
    setFolderExpanded(slug, true);
    if (selectedFolderIsEmpty())
        m_reader->clearReader();
    else
        co_await token.task(m_reader->openSynthesis(token, slug, std::nullopt, true, 0));
    co_await token.task(refreshFolderStatus(token, slug));
    co_await token.task(m_searchSetup->checkStaleness(token, slug, false));
    co_await token.task(m_searchSetup->refreshEmbeddingReindexStatus(token));
    m_search->normalizeSearchScope();
    syncOutlineSelection();
}

QCoro::Task<> KnowledgeLibraryViewModel::moveFolderDocumentsToUnfiled(CancelToken token, QString slug)
{
    const QString folder = slug.trimmed();
    if (folder.isEmpty())
        co_return;
    if (isFolderDigestRunning(folder)) {
        setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return;
    }
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(adminCredentials(token));
    if (!credentials) {
        setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    const KnowledgeCorpusAdminClient::Endpoint endpoint = removalEndpoint(*credentials);
    const FolderActionResult<MoveDocumentResult> moved =
        co_await token.task(KnowledgeCorpusAdminClient::moveAllDocuments(token, endpoint, folder, kRemovalUnfiledSlug));
    if (!moved.isSuccess()) {
        setStatusMessage(moved.failureText());
        co_return;
    }
    startStatusPolling({kRemovalUnfiledSlug});
    co_await token.task(loadCorpora(token, true));
    if (m_selectedSlug == folder)
        co_await token.task(selectAndSettleFolder(token, kRemovalUnfiledSlug));
}

QCoro::Task<> KnowledgeLibraryViewModel::removeFolder(CancelToken token, QString slug)
{
    if (isFolderDigestRunning(slug)) {
        setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return;
    }
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(adminCredentials(token));
    if (!credentials) {
        setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    setStatusMessage(KnowledgeCorpusAdminService::removingFolderText());
    // A digest may have started while the backend was awaited.
    if (isFolderDigestRunning(slug)) {
        setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return;
    }
    const KnowledgeCorpusAdminClient::Endpoint endpoint = removalEndpoint(*credentials);
    const std::optional<QString> failure =
        co_await token.task(KnowledgeCorpusAdminClient::deleteFolder(token, endpoint, slug));
    if (failure) {
        setStatusMessage(*failure);
        co_return;
    }

    clearRunningStatus(slug);
    KnowledgeSlugSet pausing = m_pausingCorpusSlugs;
    pausing.remove(slug);
    setPausingCorpusSlugs(pausing);
    m_notifiedCompleteSlugs.remove(slug);
    m_addingStatusBySlug.remove(slug);
    KnowledgeSlugSet exhausted = m_searchSetup->searchRecoveryExhaustedSlugs();
    exhausted.remove(slug);
    m_searchSetup->setSearchRecoveryExhaustedSlugs(exhausted);
    m_summaryUpgradePollTokens.remove(slug);
    m_searchSetup->m_searchRecoveryAttempts.remove(slug);
    m_searchSetup->m_searchRecoveryLastRequest.remove(slug);
    // A removed folder is polled no more.
    m_extraPollSlugs.remove(slug);
    ++m_reader->m_readerLoadRequestID;

    setStatusMessage(KnowledgeCorpusAdminService::folderRemovedText());
    co_await token.task(loadCorpora(token, true));
    if (m_corpora.isEmpty()) {
        m_adding->setHighlightFirstAddProgress(false);
        resetGraphState(true);
        setSelectedSlug(std::nullopt);
        setCatalogSources({});
        setSelectedSourceID(std::nullopt);
        m_reader->setReaderText(QString());
        m_reader->setReaderTitle(QString());
        m_connections->resetConnectionsResults();
        m_connections->m_connectionsSidebarEverLoaded = false;
    } else {
        m_graph->resetGraphState(false);
        const bool listed = m_selectedSlug && std::any_of(m_corpora.cbegin(), m_corpora.cend(),
            [this](const KnowledgeCorpusRow& row) { return row.slug == *m_selectedSlug; });
        if (!listed || m_selectedSlug == slug) {
            m_connections->resetConnectionsResults();
            m_connections->m_connectionsSidebarEverLoaded = false;
            const QString first = m_corpora.first().slug;
            co_await token.task(selectAndSettleFolder(token, first));
        }
    }
    startStatusPolling();
}
