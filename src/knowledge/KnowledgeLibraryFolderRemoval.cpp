#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"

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

QCoro::Task<> KnowledgeLibraryMaintenance::selectAndSettleFolder(CancelToken token, QString slug)
{
    co_await token.task(m_library.selectFolder(token, slug));
    m_library.setFolderExpanded(slug, true);
    if (m_library.selectedFolderIsEmpty())
        m_library.reader()->clearReader();
    else
        co_await token.task(m_library.reader()->openSynthesis(token, slug, std::nullopt, true, 0));
    co_await token.task(m_library.refreshFolderStatus(token, slug));
    co_await token.task(m_library.searchSetup()->checkStaleness(token, slug, false));
    co_await token.task(m_library.searchSetup()->refreshEmbeddingReindexStatus(token));
    m_library.search()->normalizeSearchScope();
    m_library.syncOutlineSelection();
}

QCoro::Task<> KnowledgeLibraryMaintenance::moveFolderDocumentsToUnfiled(CancelToken token, QString slug)
{
    const QString folder = slug.trimmed();
    if (folder.isEmpty())
        co_return;
    if (m_library.jobs()->isFolderDigestRunning(folder)) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return;
    }
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    const KnowledgeCorpusAdminClient::Endpoint endpoint = removalEndpoint(*credentials);
    const FolderActionResult<MoveDocumentResult> moved =
        co_await token.task(KnowledgeCorpusAdminClient::moveAllDocuments(token, endpoint, folder, kRemovalUnfiledSlug));
    if (!moved.isSuccess()) {
        m_library.setStatusMessage(moved.failureText());
        co_return;
    }
    m_library.jobs()->startStatusPolling({kRemovalUnfiledSlug});
    co_await token.task(m_library.loadCorpora(token, true));
    if (m_library.selectedSlug() == folder)
        co_await token.task(selectAndSettleFolder(token, kRemovalUnfiledSlug));
}

QCoro::Task<> KnowledgeLibraryMaintenance::removeFolder(CancelToken token, QString slug)
{
    if (m_library.jobs()->isFolderDigestRunning(slug)) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return;
    }
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    m_library.setStatusMessage(KnowledgeCorpusAdminService::removingFolderText());
    // A digest may have started while the backend was awaited.
    if (m_library.jobs()->isFolderDigestRunning(slug)) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return;
    }
    const KnowledgeCorpusAdminClient::Endpoint endpoint = removalEndpoint(*credentials);
    const std::optional<QString> failure =
        co_await token.task(KnowledgeCorpusAdminClient::deleteFolder(token, endpoint, slug));
    if (failure) {
        m_library.setStatusMessage(*failure);
        co_return;
    }

    m_library.jobs()->clearRunningStatus(slug);
    KnowledgeSlugSet pausing = m_library.jobs()->pausingCorpusSlugs();
    pausing.remove(slug);
    m_library.jobs()->setPausingCorpusSlugs(pausing);
    m_library.jobs()->forgetCompletionNotice(slug);
    m_library.adding()->m_addingStatusBySlug.remove(slug);
    KnowledgeSlugSet exhausted = m_library.searchSetup()->searchRecoveryExhaustedSlugs();
    exhausted.remove(slug);
    m_library.searchSetup()->setSearchRecoveryExhaustedSlugs(exhausted);
    m_summaryUpgradePollTokens.remove(slug);
    m_library.searchSetup()->forgetSearchRecovery(slug);
    // A removed folder is polled no more.
    m_library.jobs()->stopExtraPolling(slug);
    m_library.reader()->supersedeReaderLoads();

    m_library.setStatusMessage(KnowledgeCorpusAdminService::folderRemovedText());
    co_await token.task(m_library.loadCorpora(token, true));
    if (m_library.corpora().isEmpty()) {
        m_library.adding()->setHighlightFirstAddProgress(false);
        m_library.resetGraphState(true);
        m_library.setSelectedSlug(std::nullopt);
        m_library.setCatalogSources({});
        m_library.setSelectedSourceID(std::nullopt);
        m_library.reader()->setReaderText(QString());
        m_library.reader()->setReaderTitle(QString());
        m_library.connections()->resetConnectionsResults();
        m_library.connections()->m_connectionsSidebarEverLoaded = false;
    } else {
        m_library.graph()->resetGraphState(false);
        const bool listed = m_library.selectedSlug() && std::any_of(m_library.corpora().cbegin(), m_library.corpora().cend(),
            [this](const KnowledgeCorpusRow& row) { return row.slug == *m_library.selectedSlug(); });
        if (!listed || m_library.selectedSlug() == slug) {
            m_library.connections()->resetConnectionsResults();
            m_library.connections()->m_connectionsSidebarEverLoaded = false;
            const QString first = m_library.corpora().first().slug;
            co_await token.task(selectAndSettleFolder(token, first));
        }
    }
    m_library.jobs()->startStatusPolling();
}
