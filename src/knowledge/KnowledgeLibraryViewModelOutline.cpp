#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

const QString kOutlineMissingFolderText = QStringLiteral("Missing folder.");
const QString kOutlineFolderNameRequiredText = QStringLiteral("Folder name is required.");

KnowledgeCorpusAdminClient::Endpoint outlineAdminEndpoint(const KnowledgeCorpusAdminService::Credentials& credentials)
{
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials.baseURL;
    endpoint.authToken = credentials.authToken;
    return endpoint;
}

bool outlineStatusIsSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

QList<KnowledgeCorpusRow> KnowledgeLibraryViewModel::outlineFolders() const
{
    QList<KnowledgeCorpusRow> rows;
    QList<KnowledgeCorpusRow> unfiled;
    for (const KnowledgeCorpusRow& row : m_corpora) {
        if (row.slug == u"unfiled")
            unfiled.append(row);
        else
            rows.append(row);
    }
    return rows + unfiled;
}

void KnowledgeLibraryViewModel::setFolderExpanded(const QString& slug, bool expanded)
{
    const QString trimmed = slug.trimmed();
    if (trimmed.isEmpty())
        return;
    KnowledgeSlugSet slugs = m_expandedFolderSlugs;
    if (expanded)
        slugs.insert(trimmed);
    else
        slugs.remove(trimmed);
    setExpandedFolderSlugs(slugs);
    saveExpandedFolderSlugs(slugs, UserDefaults::standard());
}

QCoro::Task<> KnowledgeLibraryViewModel::ensureFolderCatalog(CancelToken token, QString slug)
{
    if (m_catalogsBySlug.contains(slug))
        co_return;
    co_await token.task(refreshFolderCatalog(token, slug));
}

QCoro::Task<> KnowledgeLibraryViewModel::refreshFolderCatalog(CancelToken token, QString slug)
{
    const std::optional<FetchedCatalog> fetched = co_await token.task(fetchCatalog(token, slug));
    if (!fetched)
        co_return;
    KnowledgeCatalogsBySlug catalogs = m_catalogsBySlug;
    catalogs.insert(slug, fetched->rows);
    setCatalogsBySlug(catalogs);
    if (m_selectedSlug && *m_selectedSlug == slug) {
        setCatalogSources(fetched->rows);
        setCatalogTopics(fetched->topics);
        setCatalogFailedSourceCount(fetched->failedCount);
    }
}

QString KnowledgeLibraryViewModel::sortModeLabel(KnowledgeCatalogSourceSortMode mode)
{
    switch (mode) {
    case KnowledgeCatalogSourceSortMode::digestOrder:
        return tr("Reading order", "Knowledge Browse: catalog source sort");
    case KnowledgeCatalogSourceSortMode::nameAscending:
        return tr("Title A–Z", "Knowledge Browse: catalog source sort");
    case KnowledgeCatalogSourceSortMode::nameDescending:
        return tr("Title Z–A", "Knowledge Browse: catalog source sort");
    }
    return {};
}

void KnowledgeLibraryViewModel::applyLocalSourceOrder(const QStringList& order)
{
    QList<KnowledgeSourceRow> rows;
    for (qsizetype index = 0; index < order.size(); ++index) {
        for (const KnowledgeSourceRow& row : std::as_const(m_catalogSources)) {
            if (row.slug == order.at(index)) {
                KnowledgeSourceRow placed = row;
                placed.serverIndex = index;
                rows.append(placed);
                break;
            }
        }
    }
    setCatalogSources(rows);
}

void KnowledgeLibraryViewModel::moveCatalogSources(const QList<qsizetype>& fromOffsets, qsizetype toOffset)
{
    const QString slug = m_selectedSlug.value_or(QString());
    if (m_catalogSourceSortMode != KnowledgeCatalogSourceSortMode::digestOrder || slug.isEmpty()
        || m_catalogSources.isEmpty())
        return;
    QList<KnowledgeSourceRow> rows = m_catalogSources;
    std::stable_sort(rows.begin(), rows.end(), [](const KnowledgeSourceRow& a, const KnowledgeSourceRow& b) {
        return a.serverIndex < b.serverIndex;
    });
    QStringList order;
    for (const KnowledgeSourceRow& row : std::as_const(rows))
        order.append(row.slug);

    // The moved ids go together, in their order, before the row that was at `toOffset`.
    QList<qsizetype> offsets = fromOffsets;
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    QStringList moved;
    QStringList kept;
    qsizetype destination = std::clamp<qsizetype>(toOffset, 0, order.size());
    for (qsizetype index = 0; index < order.size(); ++index) {
        if (offsets.contains(index)) {
            moved.append(order.at(index));
            if (index < toOffset)
                --destination;
        } else {
            kept.append(order.at(index));
        }
    }
    if (moved.isEmpty())
        return;
    destination = std::clamp<qsizetype>(destination, 0, kept.size());
    QStringList reordered = kept.mid(0, destination) + moved + kept.mid(destination);

    const QList<KnowledgeSourceRow> previous = m_catalogSources;
    applyLocalSourceOrder(reordered);
    // The save runs on a task the model owns; it restores `previous` when the backend refuses.
    startOperation([this, slug, reordered, previous](CancelToken token) {
        return saveSourceOrder(token, slug, reordered, previous);
    });
}

QCoro::Task<> KnowledgeLibraryViewModel::saveSourceOrder(CancelToken token, QString slug, QStringList order,
                                                         QList<KnowledgeSourceRow> previous)
{
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(adminCredentials(token));
    if (!credentials) {
        setCatalogSources(previous);
        setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    const QString folder = slug.trimmed();
    if (folder.isEmpty() || !isSafePathID(folder)) {
        setCatalogSources(previous);
        setStatusMessage(kOutlineMissingFolderText);
        co_return;
    }
    const QJsonObject body{{QStringLiteral("order"), QJsonArray::fromStringList(order)}};
    const QString path = QStringLiteral("/knowledge/") + folder + QStringLiteral("/source_order");
    const KnowledgeCorpusAdminClient::Endpoint endpoint = outlineAdminEndpoint(*credentials);
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(KnowledgeCorpusAdminClient::send(token, endpoint, path, "PUT", body));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply) {
        setCatalogSources(previous);
        setStatusMessage(sent.failureText());
        co_return;
    }
    if (!outlineStatusIsSuccess(reply->status)) {
        setCatalogSources(previous);
        const std::optional<QString> error = KnowledgeCorpusAdminClient::errorMessage(reply->body);
        setStatusMessage(error.value_or(QStringLiteral("Could not save reading order.")));
        co_return;
    }
    co_await token.task(loadCatalog(token, slug));
}

QCoro::Task<> KnowledgeLibraryViewModel::applyOutlineSelection(CancelToken token, QSet<KnowledgeOutlineItem> items)
{
    if (items.isEmpty())
        co_return;
    const std::optional<KnowledgeOutlineItem> current = currentOutlineItem();
    const std::optional<KnowledgeOutlineItem> primary = primaryOutlineItem(current, items);
    if (!current || primary != current)
        co_await token.task(selectOutlineItem(token, primary));
    setOutlineSelectionSet(items);
}

QCoro::Task<> KnowledgeLibraryViewModel::selectOutlineItem(CancelToken token, std::optional<KnowledgeOutlineItem> item)
{
    if (!item)
        co_return;
    const QString slug = item->slug;
    if (item->kind == KnowledgeOutlineItem::Kind::document) {
        const QString sourceID = item->sourceID;
        co_await token.task(openOutlineDocument(token, slug, sourceID));
        co_return;
    }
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

QCoro::Task<> KnowledgeLibraryViewModel::openOutlineDocument(CancelToken token, QString slug, QString sourceID)
{
    dismissSearchPanel();
    if (!m_selectedSlug || *m_selectedSlug != slug)
        co_await token.task(selectFolder(token, slug));
    setFolderExpanded(slug, true);
    co_await token.task(m_reader->selectDocument(token, slug, sourceID, 0, false, 0, true));
    m_search->normalizeSearchScope();
    syncOutlineSelection();
}

QCoro::Task<> KnowledgeLibraryMaintenance::createFolderFromAlert(CancelToken token)
{
    const QString name = m_library.newFolderName().trimmed();
    if (name.isEmpty()) {
        m_library.setStatusMessage(kOutlineFolderNameRequiredText);
        co_return;
    }
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    const KnowledgeCorpusAdminClient::Endpoint endpoint = outlineAdminEndpoint(*credentials);
    const FolderActionResult<CreatedFolder> created =
        co_await token.task(KnowledgeCorpusAdminClient::createFolder(token, endpoint, name));
    const CreatedFolder* folder = created.value();
    if (!folder) {
        m_library.setStatusMessage(created.failureText());
        co_return;
    }
    const QString slug = folder->slug;
    const QString label = folder->label;
    m_library.setShowNewFolderAlert(false);
    m_library.setNewFolderName(QString());
    co_await token.task(m_library.loadCorpora(token, true));
    co_await token.task(selectAndSettleFolder(token, slug));
    m_library.setStatusMessage(QStringLiteral("Created “") + label + QStringLiteral("”."));
}

QCoro::Task<> KnowledgeLibraryMaintenance::renameFolder(CancelToken token)
{
    if (!m_folderSlugPendingRename)
        co_return;
    const QString pending = *m_folderSlugPendingRename;
    const QString name = m_renameFolderDraft.trimmed();
    setFolderSlugPendingRename(std::nullopt);
    if (name.isEmpty()) {
        m_library.setStatusMessage(kOutlineFolderNameRequiredText);
        co_return;
    }
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(m_library.adminCredentials(token));
    if (!credentials) {
        m_library.setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    const QString slug = pending.trimmed();
    // An id that fails the path rule is never sent.
    if (slug.isEmpty() || !isSafePathID(slug)) {
        m_library.setStatusMessage(kOutlineMissingFolderText);
        co_return;
    }
    const QJsonObject body{{QStringLiteral("label"), name}};
    const QString path = QStringLiteral("/knowledge/") + slug + QStringLiteral("/rename");
    const KnowledgeCorpusAdminClient::Endpoint endpoint = outlineAdminEndpoint(*credentials);
    const FolderActionResult<KnowledgeAdminReply> sent =
        co_await token.task(KnowledgeCorpusAdminClient::send(token, endpoint, path, "POST", body));
    const KnowledgeAdminReply* reply = sent.value();
    if (!reply) {
        m_library.setStatusMessage(sent.failureText());
        co_return;
    }
    if (outlineStatusIsSuccess(reply->status)) {
        // A success status that still says "ok": false is a refusal.
        const QJsonObject answer = QJsonDocument::fromJson(reply->body).object();
        if (answer.value(QStringLiteral("ok")) == QJsonValue(false)) {
            const std::optional<QString> error = KnowledgeCorpusAdminClient::errorMessage(reply->body);
            m_library.setStatusMessage(error.value_or(QStringLiteral("Rename failed.")));
            co_return;
        }
        co_await token.task(m_library.loadCorpora(token, true));
        if (m_library.reader()->isCorpusSynthesisReader() && m_library.selectedSlug() && *m_library.selectedSlug() == slug)
            m_library.reader()->setReaderTitle(QStringLiteral("Folder overview"));
        co_return;
    }
    const std::optional<QString> error = KnowledgeCorpusAdminClient::errorMessage(reply->body);
    if (reply->status == 429)
        m_library.setStatusMessage(error.value_or(QStringLiteral("Rename rate limited — wait a minute and try again.")));
    else
        m_library.setStatusMessage(error.value_or(QStringLiteral("Rename failed.")));
}
