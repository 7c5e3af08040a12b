#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "vault/VaultGraphSheetRecords.h"
#include "vault/VaultInsightsRecords.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class BackendEndpoint;

// The insights panels of the graph sheet: one analysis mode at a time, requested from
// "vault/graph/insights" for the note and project in view and kept per mode, project and note
// until the scope changes, so going back to a mode shows it at once.
class VaultInsightsPanelModel : public QObject
{
    Q_OBJECT
public:
    explicit VaultInsightsPanelModel(QObject* parent = nullptr);

    void setBackend(BackendEndpoint* backend);
    // The note and project the requests name; a new scope forgets the kept replies.
    void setScope(const std::optional<QString>& noteID, const QString& projectID);
    // Shows the mode, from the kept reply or a new request.
    void selectMode(VaultInsightsMode mode);
    // Requests the current mode again.
    void reload();

    VaultInsightsMode mode() const { return m_mode; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    // "Not linked yet": notes without links and notes with one.
    const QList<VaultAnalysisNoteRow>& gapsOrphans() const { return m_gapsOrphans; }
    const QList<VaultAnalysisNoteRow>& gapsLightlyLinked() const { return m_gapsLightlyLinked; }
    // "Most connected".
    const QList<VaultAnalysisNoteRow>& graphAnalysis() const { return m_graphAnalysis; }
    // "Themes".
    const QList<VaultThemeRow>& themes() const { return m_themes; }
    bool themesDegraded() const { return m_themesDegraded; }
    const std::optional<QString>& expandedThemeID() const { return m_expandedThemeID; }
    void setExpandedThemeID(const std::optional<QString>& id);
    // "Recent activity".
    const std::optional<VaultActivityTotals>& activityTotals() const { return m_activityTotals; }
    const QList<VaultAnalysisNoteRow>& recentActivity() const { return m_recentActivity; }
    // "Topics".
    const QList<VaultTopicMixPill>& topicMixPills() const { return m_topicMixPills; }
    bool topicMixDegraded() const { return m_topicMixDegraded; }
    quint64 loadGeneration() const { return m_loadGeneration; }
    int requestCount() const { return m_requestCount; }

signals:
    void changed();

private:
    QString cacheKey(VaultInsightsMode mode) const;
    void apply(VaultInsightsMode mode, const QJsonObject& reply);
    QCoro::Task<> runLoad(CancelToken token, VaultInsightsMode mode, QString key);

    BackendEndpointRef m_backend;
    std::optional<QString> m_noteID;
    QString m_projectID;
    VaultInsightsMode m_mode = VaultInsightsMode::gaps;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<VaultAnalysisNoteRow> m_gapsOrphans;
    QList<VaultAnalysisNoteRow> m_gapsLightlyLinked;
    QList<VaultAnalysisNoteRow> m_graphAnalysis;
    QList<VaultThemeRow> m_themes;
    bool m_themesDegraded = false;
    std::optional<QString> m_expandedThemeID;
    std::optional<VaultActivityTotals> m_activityTotals;
    QList<VaultAnalysisNoteRow> m_recentActivity;
    QList<VaultTopicMixPill> m_topicMixPills;
    bool m_topicMixDegraded = false;
    QHash<QString, QJsonObject> m_cache;
    quint64 m_loadGeneration = 0;
    int m_requestCount = 0;
    OwnedTask m_load;
};
