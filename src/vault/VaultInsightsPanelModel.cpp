#include "vault/VaultInsightsPanelModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>

#include <algorithm>

VaultInsightsPanelModel::VaultInsightsPanelModel(QObject* parent) : QObject(parent) {}

void VaultInsightsPanelModel::setScope(const std::optional<QString>& noteID, const QString& projectID)
{
    if (m_noteID == noteID && m_projectID == projectID)
        return;
    m_noteID = noteID;
    m_projectID = projectID;
    m_cache.clear();
}

QString VaultInsightsPanelModel::cacheKey(VaultInsightsMode mode) const
{
    return VaultInsightsModes::rawValue(mode) + QLatin1Char('|') + m_projectID + QLatin1Char('|') + m_noteID.value_or(QString());
}

void VaultInsightsPanelModel::selectMode(VaultInsightsMode mode)
{
    m_mode = mode;
    const QString key = cacheKey(mode);
    ++m_loadGeneration;
    m_error.reset();
    if (const auto kept = m_cache.constFind(key); kept != m_cache.constEnd()) {
        m_load.cancel();
        m_loading = false;
        apply(mode, *kept);
        emit changed();
        return;
    }
    m_loading = true;
    emit changed();
    m_load.start([this, mode, key](CancelToken token) { return runLoad(token, mode, key); });
}

void VaultInsightsPanelModel::reload()
{
    m_cache.remove(cacheKey(m_mode));
    selectMode(m_mode);
}

void VaultInsightsPanelModel::setExpandedThemeID(const std::optional<QString>& id)
{
    if (m_expandedThemeID == id)
        return;
    m_expandedThemeID = id;
    emit changed();
}

QCoro::Task<> VaultInsightsPanelModel::runLoad(CancelToken token, VaultInsightsMode mode, QString key)
{
    const quint64 generation = m_loadGeneration;
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        m_loading = false;
        m_error = backendUnavailableText();
        emit changed();
        co_return;
    }
    QList<QPair<QString, QString>> query{{QStringLiteral("mode"), VaultInsightsModes::rawValue(mode)}};
    if (!m_projectID.isEmpty())
        query.append({QStringLiteral("project_id"), m_projectID});
    if (m_noteID)
        query.append({QStringLiteral("note_id"), *m_noteID});
    const BackendRequest request =
        makeBackendRequest(*connection, vaultGraphRouteURL(connection->baseURL, QStringLiteral("insights"), query));
    ++m_requestCount;
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (generation != m_loadGeneration)
        co_return;
    m_loading = false;
    const std::optional<QJsonObject> object = vaultGraphSuccessObject(reply);
    if (object) {
        m_cache.insert(key, *object);
        apply(mode, *object);
    } else {
        m_error = vaultGraphReplyErrorText(reply);
    }
    emit changed();
}

void VaultInsightsPanelModel::apply(VaultInsightsMode mode, const QJsonObject& reply)
{
    switch (mode) {
    case VaultInsightsMode::gaps:
        m_gapsOrphans = parseVaultAnalysisNoteRows(reply.value(QStringLiteral("orphans")).toArray());
        m_gapsLightlyLinked = parseVaultAnalysisNoteRows(reply.value(QStringLiteral("lightly_linked")).toArray());
        break;
    case VaultInsightsMode::topics:
        m_graphAnalysis = parseVaultAnalysisNoteRows(reply.value(QStringLiteral("notes")).toArray());
        break;
    case VaultInsightsMode::trends:
        m_activityTotals = parseVaultActivityTotals(reply);
        m_recentActivity = parseVaultAnalysisNoteRows(reply.value(QStringLiteral("recent")).toArray());
        break;
    case VaultInsightsMode::concepts:
        m_themes = parseVaultThemeRows(reply.value(QStringLiteral("themes")).toArray());
        m_themesDegraded = boolMember(reply, QStringLiteral("degraded"));
        if (m_expandedThemeID
            && std::none_of(m_themes.cbegin(), m_themes.cend(),
                            [this](const VaultThemeRow& theme) { return theme.id == *m_expandedThemeID; }))
            m_expandedThemeID.reset();
        break;
    case VaultInsightsMode::topicMix:
        m_topicMixPills = parseVaultTopicMixPills(reply);
        m_topicMixDegraded = boolMember(reply, QStringLiteral("degraded"));
        break;
    }
}

void VaultInsightsPanelModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
