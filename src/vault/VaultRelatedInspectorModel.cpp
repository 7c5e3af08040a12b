#include "vault/VaultRelatedInspectorModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "platform/JsonMembers.h"
#include "vault/VaultRelatedInspectorReloadGate.h"

namespace {

// The query of an inspector request: the note, then the project when one is selected.
QList<QPair<QString, QString>> vaultInspectorQuery(const QString& noteID, const QString& projectID)
{
    QList<QPair<QString, QString>> query{{QStringLiteral("note_id"), noteID}};
    if (!projectID.isEmpty())
        query.append({QStringLiteral("project_id"), projectID});
    return query;
}

} // namespace

VaultRelatedInspectorModel::VaultRelatedInspectorModel(QObject* parent)
    : QObject(parent), m_gate(new VaultRelatedInspectorReloadGate(this))
{
}

QString VaultRelatedInspectorModel::projectID() const
{
    return m_projectIDProvider ? m_projectIDProvider() : QString();
}

void VaultRelatedInspectorModel::clear(bool loading)
{
    m_suggestions.clear();
    m_refreshError.reset();
    m_topicMixPills.clear();
    m_topicMixMessage.reset();
    m_topicMixDegraded = false;
    m_suggestionsLoading = loading;
    m_topicMixLoading = loading;
    ++m_suggestionsGeneration;
    ++m_topicMixGeneration;
    m_gate->dropPendingRow();
    m_gate->resetThrottle();
    emit changed();
}

QCoro::Task<> VaultRelatedInspectorModel::reloadSuggestions(CancelToken token, QString noteID)
{
    const quint64 generation = ++m_suggestionsGeneration;
    m_suggestionsLoading = true;
    emit changed();
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        m_suggestionsLoading = false;
        m_refreshError = backendUnavailableText();
        emit changed();
        co_return;
    }
    QList<QPair<QString, QString>> query = vaultInspectorQuery(noteID, projectID());
    query.append({QStringLiteral("limit"), QStringLiteral("12")});
    const BackendRequest request =
        makeBackendRequest(*connection, vaultGraphRouteURL(connection->baseURL, QStringLiteral("suggestions"), query));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (generation != m_suggestionsGeneration)
        co_return;
    m_suggestionsLoading = false;
    const std::optional<QJsonObject> object = vaultGraphSuccessObject(reply);
    if (object) {
        m_suggestions = parseVaultLinkSuggestions(*object);
        m_refreshError.reset();
    } else {
        m_refreshError = vaultGraphReplyErrorText(reply);
    }
    emit changed();
}

QCoro::Task<> VaultRelatedInspectorModel::reloadTopicMix(CancelToken token, QString noteID)
{
    const quint64 generation = ++m_topicMixGeneration;
    m_topicMixLoading = true;
    emit changed();
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        m_topicMixLoading = false;
        m_topicMixMessage = backendUnavailableText();
        emit changed();
        co_return;
    }
    QList<QPair<QString, QString>> query{{QStringLiteral("mode"), QStringLiteral("topic_mix")}};
    query.append(vaultInspectorQuery(noteID, projectID()));
    const BackendRequest request =
        makeBackendRequest(*connection, vaultGraphRouteURL(connection->baseURL, QStringLiteral("insights"), query));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (generation != m_topicMixGeneration)
        co_return;
    m_topicMixLoading = false;
    const std::optional<QJsonObject> object = vaultGraphSuccessObject(reply);
    if (object) {
        m_topicMixPills = parseVaultTopicMixPills(*object);
        m_topicMixDegraded = boolMember(*object, QStringLiteral("degraded"));
        m_topicMixMessage.reset();
    } else {
        m_topicMixMessage = vaultGraphReplyErrorText(reply);
    }
    emit changed();
}

void VaultRelatedInspectorModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}

BackendEndpoint* VaultRelatedInspectorModel::backend() const
{
    return m_backend;
}
