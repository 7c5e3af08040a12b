#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeRequestFailure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

std::optional<KnowledgeOutlineItem> KnowledgeLibraryViewModel::currentOutlineItem() const
{
    if (!m_selectedSlug)
        return std::nullopt;
    if (!m_selectedSourceID)
        return KnowledgeOutlineItem::folder(*m_selectedSlug);
    return KnowledgeOutlineItem::document(*m_selectedSlug, *m_selectedSourceID);
}

void KnowledgeLibraryViewModel::syncOutlineSelection()
{
    QSet<KnowledgeOutlineItem> selection;
    if (const std::optional<KnowledgeOutlineItem> current = currentOutlineItem())
        selection.insert(*current);
    setOutlineSelectionSet(selection);
}

void KnowledgeLibraryViewModel::keepShownItemInOutlineSelection()
{
    // Only a change of what is shown moves the highlight; a selection set on its own stays.
    const std::optional<KnowledgeOutlineItem> current = currentOutlineItem();
    if (current == m_shownOutlineItem)
        return;
    m_shownOutlineItem = current;
    if (current && !m_outlineSelectionSet.contains(*current))
        syncOutlineSelection();
}

std::optional<KnowledgeSourceRow> KnowledgeLibraryViewModel::removeCatalogSource(const QString& sourceID)
{
    QList<KnowledgeSourceRow> rows = m_catalogSources;
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&sourceID](const KnowledgeSourceRow& row) { return row.slug == sourceID; });
    if (found == rows.end())
        return std::nullopt;
    const KnowledgeSourceRow removed = *found;
    rows.erase(found);
    setCatalogSources(rows);
    if (m_selectedSourceID && *m_selectedSourceID == sourceID) {
        setSelectedSourceID(std::nullopt);
        m_reader->clearReader();
    }
    return removed;
}

void KnowledgeLibraryViewModel::insertCatalogSourceIfMissing(const KnowledgeSourceRow& row)
{
    if (std::any_of(m_catalogSources.cbegin(), m_catalogSources.cend(),
                    [&row](const KnowledgeSourceRow& existing) { return existing.slug == row.slug; }))
        return;
    QList<KnowledgeSourceRow> rows = m_catalogSources;
    rows.append(row);
    std::stable_sort(rows.begin(), rows.end(), [](const KnowledgeSourceRow& a, const KnowledgeSourceRow& b) {
        return a.serverIndex < b.serverIndex;
    });
    setCatalogSources(rows);
}

QCoro::Task<> KnowledgeLibraryViewModel::renameSource(CancelToken token, QString slug, QString sourceID, QString title)
{
    const QString folder = slug.trimmed();
    const QString document = sourceID.trimmed();
    if (folder.isEmpty() || document.isEmpty())
        co_return;
    const QString path = QStringLiteral("knowledge/") + pathIDOrInvalid(folder) + QStringLiteral("/source/")
        + pathIDOrInvalid(document) + QStringLiteral("/rename");
    QJsonObject body;
    body.insert(QStringLiteral("title"), title.trimmed());
    const std::optional<QByteArray> reply =
        co_await token.task(postKnowledgeJSON(token, path, body, KnowledgeStatusProperty::statusMessage));
    // A refusal inside a 2xx reply would otherwise pass for a rename.
    if (reply) {
        const QJsonDocument document = QJsonDocument::fromJson(*reply);
        if (document.isObject() && document.object().value(QStringLiteral("ok")) == QJsonValue(false))
            setStatusMessage(backendErrorMessage(*reply, 200));
    }
    co_await token.task(loadCatalog(token, folder));
}

QCoro::Task<> KnowledgeLibraryViewModel::removeSource(CancelToken token, QString slug, QString sourceID)
{
    const bool selectedRunning = m_selectedSlug && m_jobs->isFolderDigestRunning(*m_selectedSlug);
    if (m_jobs->isFolderDigestRunning(slug) || selectedRunning) {
        setStatusMessage(KnowledgeCorpusAdminService::removalBlockedText());
        co_return;
    }
    // Only the shown folder's list loses the row at once; another folder may hold a document of that id.
    const std::optional<KnowledgeSourceRow> removed =
        m_selectedSlug == slug ? removeCatalogSource(sourceID) : std::nullopt;
    const std::optional<KnowledgeCorpusAdminService::Credentials> credentials =
        co_await token.task(adminCredentials(token));
    if (!credentials) {
        if (removed)
            insertCatalogSourceIfMissing(*removed);
        setStatusMessage(KnowledgeCorpusAdminService::backendNotReadyText());
        co_return;
    }
    KnowledgeCorpusAdminClient::Endpoint endpoint;
    endpoint.baseURL = credentials->baseURL;
    endpoint.authToken = credentials->authToken;
    const std::optional<QString> failure =
        co_await token.task(KnowledgeCorpusAdminClient::deleteSource(token, endpoint, slug, sourceID));
    if (failure) {
        if (removed)
            insertCatalogSourceIfMissing(*removed);
        setStatusMessage(*failure);
        co_return;
    }
    m_jobs->startStatusPolling({});
    co_await token.task(loadCorpora(token, true));
    co_await token.task(refreshFolderCatalog(token, slug));
}

QCoro::Task<> KnowledgeLibraryViewModel::removeDocuments(CancelToken token, QList<KnowledgeDocumentRef> refs)
{
    QSet<QString> seen;
    for (const KnowledgeDocumentRef& ref : std::as_const(refs)) {
        const QString key = ref.corpusSlug + QLatin1Char(':') + ref.sourceSlug;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        co_await token.task(removeSource(token, ref.corpusSlug, ref.sourceSlug));
    }
    syncOutlineSelection();
}

QCoro::Task<> KnowledgeLibraryViewModel::reimportFolder(CancelToken token, bool staleOnly, bool quiet)
{
    if (!m_selectedSlug)
        co_return;
    const QString slug = *m_selectedSlug;
    const QString path = folderPath(slug, QStringLiteral("refresh"));
    QJsonObject body;
    if (!staleOnly) {
        setStatusMessage(tr("Starting re-import…", "Knowledge refresh in progress"));
        body.insert(QStringLiteral("reimport"), true);
    } else {
        co_await token.task(m_searchSetup->checkStaleness(token, slug, !quiet));
        const auto row = std::find_if(m_corpora.cbegin(), m_corpora.cend(),
                                      [&slug](const KnowledgeCorpusRow& candidate) { return candidate.slug == slug; });
        if (row == m_corpora.cend() || row->staleCount == 0) {
            if (!quiet)
                setStatusMessage(QStringLiteral("Documents are up to date."));
            co_return;
        }
        if (!quiet)
            setStatusMessage(QStringLiteral("Refreshing changed documents…"));
        body.insert(QStringLiteral("stale_only"), true);
    }
    const std::optional<QByteArray> reply =
        co_await token.task(postKnowledgeJSON(token, path, body, KnowledgeStatusProperty::statusMessage));
    if (!reply)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(*reply);
    const QJsonObject object = document.object();
    if (document.isObject() && object.value(QStringLiteral("ok")) == QJsonValue(true)) {
        const bool idle = object.value(QStringLiteral("status")).toString().compare(u"idle", Qt::CaseInsensitive) == 0;
        const QString message = object.value(QStringLiteral("message")).toString();
        if (!message.isEmpty()) {
            setStatusMessage(message);
            if (staleOnly && (message.contains(u"no stale", Qt::CaseInsensitive)
                              || message.contains(u"no changed", Qt::CaseInsensitive)))
                co_await token.task(m_searchSetup->checkStaleness(token, slug, true));
        } else if (!staleOnly) {
            if (idle)
                setStatusMessage(QStringLiteral("This library is up to date."));
            else
                setStatusMessage(QStringLiteral("Re-import started."));
        } else {
            if (idle)
                setStatusMessage(QStringLiteral("No changed files to update."));
            else
                setStatusMessage(QStringLiteral("Refreshing changed documents…"));
        }
    } else {
        setStatusMessage(backendErrorMessage(*reply, 200));
    }
    co_await token.task(loadCorpora(token, true));
    m_jobs->startStatusPolling({});
}
