#include "knowledge/KnowledgeLibraryViewModel.h"

#include "app/BackendURL.h"
#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeProgressText.h"
#include "knowledge/KnowledgeSearchRequestPlanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

constexpr int kRelatedDocumentsLimit = 8;

// The rows of a "related" reply; nothing when "hits" is missing or not a list of objects.
std::optional<QList<KnowledgeSearchHitRow>> relatedDocumentRows(const QByteArray& body, const QString& fallbackFolder)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue hits = document.object().value(QStringLiteral("hits"));
    if (!document.isObject() || !hits.isArray())
        return std::nullopt;
    const QJsonArray items = hits.toArray();
    QList<KnowledgeSearchHitRow> rows;
    for (qsizetype position = 0; position < items.size(); ++position) {
        if (!items.at(position).isObject())
            return std::nullopt;
        if (std::optional<KnowledgeSearchHitRow> row =
                knowledgeRelatedHitRow(position, items.at(position).toObject(), fallbackFolder))
            rows.append(std::move(*row));
    }
    return rows;
}

} // namespace

QCoro::Task<> KnowledgeLibraryViewModel::openSearchHit(CancelToken token, KnowledgeSearchHitRow hit)
{
    const QString folder = hit.corpusSlug.trimmed();
    if (folder.isEmpty()) {
        setStatusMessage(QStringLiteral("This knowledge hit is missing a library identifier."));
        co_return;
    }
    dismissSearchPanel();
    setSelectedSlug(folder);
    co_await token.task(loadCatalog(token, folder));
    QString source = hit.sourceSlug;
    if (source.isEmpty())
        source = hit.sourceName;
    if (source.isEmpty() || source.compare(QStringLiteral("synthesis"), Qt::CaseInsensitive) == 0) {
        co_await token.task(m_reader->openSynthesis(token, folder, std::nullopt, true, 0));
        co_return;
    }
    QString documentID = source;
    for (const KnowledgeSourceRow& row : std::as_const(m_catalogSources)) {
        if (row.slug == source || row.filename == source) {
            documentID = row.slug;
            break;
        }
    }
    const bool hasPage = hit.page.has_value();
    const qint64 page = hit.page.value_or(0);
    const QString query = m_search->searchQuery();
    co_await token.task(m_reader->selectDocument(token, folder, documentID, 0, false, page, !hasPage));
    // A hit of the search opens where the searched words are, not at the top of the text.
    if (hit.via != QLatin1String("related") && selectedSourceID() == documentID)
        m_reader->scrollReaderToSearchWords(query);
}

QCoro::Task<> KnowledgeLibraryViewModel::openConnectionSource(CancelToken token, KnowledgeConnectionSource source)
{
    const QString folder = source.corpusSlug.value_or(QString()).trimmed();
    const QString document = source.slug.value_or(QString()).trimmed();
    if (folder.isEmpty() || document.isEmpty())
        co_return;
    co_await token.task(selectFolder(token, folder));
    setFolderExpanded(folder, true);
    if (source.page && *source.page >= 1) {
        const qint64 page = *source.page;
        co_await token.task(m_reader->selectDocument(token, folder, document, 0, false, page, false));
        co_return;
    }
    // The studied notes open at the passage's character offset.
    qint64 offset = source.charOffset.value_or(m_connections->connectionsSourceCharOffset().value_or(0));
    offset = std::max<qint64>(offset, 0);
    co_await token.task(m_reader->selectDocument(token, folder, document, offset, true, 0, true));
}

QCoro::Task<> KnowledgeLibraryConnections::loadRelatedDocuments(CancelToken token)
{
    const QString folder = m_library.selectedSlug().value_or(QString()).trimmed();
    const QString document = m_library.selectedSourceID().value_or(QString()).trimmed();
    if (folder.isEmpty() || document.isEmpty()) {
        setInspectorRelatedHits({});
        setInspectorRelatedLoaded(false);
        setInspectorRelatedLoadFailed(false);
        co_return;
    }
    const quint64 requestID = ++m_inspectorRelatedRequestID;
    setIsLoadingInspectorRelated(true);
    setInspectorRelatedLoadFailed(false);
    setInspectorRelatedHits({});
    setInspectorRelatedLoaded(false);
    const QueryItems query{{QStringLiteral("source_id"), document},
                           {QStringLiteral("limit"), QString::number(kRelatedDocumentsLimit)}};
    const QString path = encodeQueryItems(m_library.folderPath(folder, QStringLiteral("related")), query);
    const KnowledgeFetchResult fetched = co_await token.task(m_library.getKnowledgeJSON(token, path));
    if (requestID != m_inspectorRelatedRequestID)
        co_return;
    std::optional<QList<KnowledgeSearchHitRow>> rows;
    if (fetched.body)
        rows = relatedDocumentRows(*fetched.body, folder);
    if (rows) {
        setInspectorRelatedHits(*rows);
        setInspectorRelatedLoaded(true);
        setInspectorRelatedLoadFailed(false);
    } else {
        setInspectorRelatedHits({});
        setInspectorRelatedLoaded(false);
        setInspectorRelatedLoadFailed(true);
    }
    setIsLoadingInspectorRelated(false);
}

bool KnowledgeLibraryViewModel::selectedSourceHasOriginal() const
{
    const std::optional<KnowledgeSourceRow> row = selectedSourceRow();
    return row && row->hasOriginal;
}

std::optional<QString> KnowledgeLibraryViewModel::selectedSourceOriginalSkipMessage() const
{
    const std::optional<KnowledgeSourceRow> row = selectedSourceRow();
    if (!row || row->hasOriginal)
        return std::nullopt;
    return knowledgeOriginalSkipMessage(row->originalSkipped);
}

void KnowledgeLibraryReader::goToReaderPage(qint64 page)
{
    qint64 upper = m_readerPageCount;
    if (m_originalPdfPageCount)
        upper = std::max(upper, *m_originalPdfPageCount);
    upper = std::max<qint64>(upper, 1);
    const qint64 target = std::min(std::max<qint64>(page, 1), upper);
    if (target == m_readerCurrentPage)
        return;
    setReaderCurrentPage(target);
    if (m_library.selectedSlug() && m_library.selectedSourceID())
        saveReaderPage(*m_library.selectedSlug(), *m_library.selectedSourceID());
    // A newer page request overtakes this one through the reader's request id.
    m_readerPageTask.start([this](CancelToken token) { return loadCurrentReaderPage(token); });
}

std::optional<QJsonObject> KnowledgeLibraryViewModel::knowledgeChatContext() const
{
    if (!m_selectedSlug || m_selectedSlug->isEmpty())
        return std::nullopt;
    QJsonObject context;
    context.insert(QStringLiteral("folder"), *m_selectedSlug);
    if (m_selectedSourceID && !m_selectedSourceID->isEmpty())
        context.insert(QStringLiteral("source"), *m_selectedSourceID);
    else
        context.insert(QStringLiteral("source"), QJsonValue(QJsonValue::Null));
    return context;
}

QCoro::Task<std::optional<QString>> KnowledgeLibraryViewModel::openFolderConversation(CancelToken token,
                                                                                      std::optional<QString> slug)
{
    QJsonObject body;
    if (!slug.value_or(QString()).trimmed().isEmpty())
        body.insert(QStringLiteral("slug"), *slug);
    const std::optional<QByteArray> reply = co_await token.task(
        postKnowledgeJSON(token, QStringLiteral("knowledge/conversation"), body, KnowledgeStatusProperty::none));
    if (!reply)
        co_return std::nullopt;
    const std::optional<KnowledgeConversationResponse> response = KnowledgeConversationResponse::fromBody(*reply);
    if (!response)
        co_return std::nullopt;
    const QString threadID = response->threadId.trimmed();
    if (threadID.isEmpty())
        co_return std::nullopt;
    co_return threadID;
}
