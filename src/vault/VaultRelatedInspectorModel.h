#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "vault/VaultGraphSheetRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class BackendEndpoint;
class VaultRelatedInspectorReloadGate;

// The related-notes inspector of the open note: notes worth linking and the note's topic mix.
// The editor column sets its backend and project, clears it when another note is applied and
// drives its two reloads through the reload gate. Each reload writes only while it is the newest
// of its kind: a clear or a later reload makes a reply in flight stale.
class VaultRelatedInspectorModel : public QObject
{
    Q_OBJECT
public:
    explicit VaultRelatedInspectorModel(QObject* parent = nullptr);

    void setBackend(BackendEndpoint* backend);
    BackendEndpoint* backend() const;
    void setProjectIDProvider(std::function<QString()> provider) { m_projectIDProvider = std::move(provider); }
    VaultRelatedInspectorReloadGate* reloadGate() const { return m_gate; }

    // Empties everything, sets both loading flags to `loading`, makes replies in flight stale
    // and drops the gate's pending row and throttle.
    void clear(bool loading);
    // GET "vault/graph/suggestions" for the note in the provider's project.
    QCoro::Task<> reloadSuggestions(CancelToken token, QString noteID);
    // GET "vault/graph/insights" with the mode "topic_mix" for the note.
    QCoro::Task<> reloadTopicMix(CancelToken token, QString noteID);

    const QList<VaultLinkSuggestionRow>& suggestions() const { return m_suggestions; }
    bool suggestionsLoading() const { return m_suggestionsLoading; }
    const std::optional<QString>& refreshError() const { return m_refreshError; }
    const QList<VaultTopicMixPill>& topicMixPills() const { return m_topicMixPills; }
    bool topicMixLoading() const { return m_topicMixLoading; }
    // The failure text of the last topic-mix reload.
    const std::optional<QString>& topicMixMessage() const { return m_topicMixMessage; }
    // The topics come from shared words rather than embeddings.
    bool topicMixDegraded() const { return m_topicMixDegraded; }
    quint64 suggestionsGeneration() const { return m_suggestionsGeneration; }
    quint64 topicMixGeneration() const { return m_topicMixGeneration; }

signals:
    void changed();

private:
    QString projectID() const;

    BackendEndpointRef m_backend;
    std::function<QString()> m_projectIDProvider;
    VaultRelatedInspectorReloadGate* m_gate;
    QList<VaultLinkSuggestionRow> m_suggestions;
    bool m_suggestionsLoading = false;
    std::optional<QString> m_refreshError;
    QList<VaultTopicMixPill> m_topicMixPills;
    bool m_topicMixLoading = false;
    std::optional<QString> m_topicMixMessage;
    bool m_topicMixDegraded = false;
    quint64 m_suggestionsGeneration = 0;
    quint64 m_topicMixGeneration = 0;
};
