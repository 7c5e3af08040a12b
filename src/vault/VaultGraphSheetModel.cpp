#include "vault/VaultGraphSheetModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"

namespace {

QString vaultGraphFlag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

VaultGraphSheetModel::VaultGraphSheetModel(QObject* parent) : QObject(parent) {}

void VaultGraphSheetModel::loadSubgraph(const QString& noteID)
{
    m_noteID = noteID;
    m_subgraphLoading = true;
    m_graphLoadError.reset();
    emit changed();
    m_subgraphLoad.start([this, noteID](CancelToken token) { return runSubgraphLoad(token, noteID); });
}

void VaultGraphSheetModel::setIncludeWikilinks(bool include)
{
    if (m_includeWikilinks == include)
        return;
    m_includeWikilinks = include;
    if (!m_noteID.isEmpty())
        loadSubgraph(m_noteID);
    else
        emit changed();
}

void VaultGraphSheetModel::setIncludeSimilarity(bool include)
{
    if (m_includeSimilarity == include)
        return;
    m_includeSimilarity = include;
    if (!m_noteID.isEmpty())
        loadSubgraph(m_noteID);
    else
        emit changed();
}

void VaultGraphSheetModel::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    emit changed();
}

QCoro::Task<> VaultGraphSheetModel::runSubgraphLoad(CancelToken token, QString noteID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        m_subgraphLoading = false;
        m_graphLoadError = backendUnavailableText();
        emit changed();
        co_return;
    }
    const QList<QPair<QString, QString>> query{{QStringLiteral("note_id"), noteID},
                                               {QStringLiteral("depth"), QStringLiteral("1")},
                                               {QStringLiteral("include_wikilinks"), vaultGraphFlag(m_includeWikilinks)},
                                               {QStringLiteral("include_similarity"), vaultGraphFlag(m_includeSimilarity)},
                                               {QStringLiteral("max_nodes"), QString::number(kSubgraphMaxNodes)}};
    const BackendRequest request =
        makeBackendRequest(*connection, vaultGraphRouteURL(connection->baseURL, QStringLiteral("subgraph"), query));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    m_subgraphLoading = false;
    if (vaultGraphSuccessObject(reply)) {
        m_subgraphBase64 = QString::fromLatin1(reply.data->toBase64());
        m_graphLoadError.reset();
    } else {
        // The canvas keeps the last graph; the error says why it is not this note's.
        m_graphLoadError = vaultGraphReplyErrorText(reply);
    }
    emit changed();
}

void VaultGraphSheetModel::loadSuggestions(const QString& noteID, const QString& projectID)
{
    m_suggestionsLoading = true;
    m_suggestionsError.reset();
    // The rows of another note never show under this one.
    m_suggestions.clear();
    emit changed();
    m_suggestionsLoad.start(
        [this, noteID, projectID](CancelToken token) { return runSuggestionsLoad(token, noteID, projectID); });
}

QCoro::Task<> VaultGraphSheetModel::runSuggestionsLoad(CancelToken token, QString noteID, QString projectID)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        m_suggestionsLoading = false;
        m_suggestionsError = backendUnavailableText();
        emit changed();
        co_return;
    }
    QList<QPair<QString, QString>> query{{QStringLiteral("note_id"), noteID}};
    if (!projectID.isEmpty())
        query.append({QStringLiteral("project_id"), projectID});
    query.append({QStringLiteral("limit"), QStringLiteral("24")});
    const BackendRequest request =
        makeBackendRequest(*connection, vaultGraphRouteURL(connection->baseURL, QStringLiteral("suggestions"), query));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    m_suggestionsLoading = false;
    const std::optional<QJsonObject> object = vaultGraphSuccessObject(reply);
    if (object)
        m_suggestions = parseVaultLinkSuggestions(*object);
    else
        m_suggestionsError = vaultGraphReplyErrorText(reply);
    emit changed();
}

void VaultGraphSheetModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
