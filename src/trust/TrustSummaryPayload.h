#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The reply of "activity/trust_summary". Every field at every level is optional; the decoder
// checks types only, and one member of the wrong type anywhere fails the whole reply.
struct TrustSummaryPayload
{
    struct SearchPayload
    {
        std::optional<bool> ok;
        std::optional<bool> use_local_docker;
        std::optional<QString> detail;
    };
    struct MeshPayload
    {
        std::optional<bool> mesh_listening;
        std::optional<qint64> known_peer_count;
        std::optional<qint64> active_session_count;
    };
    struct KanbanPayload
    {
        std::optional<bool> enabled;
        std::optional<qint64> running;
        std::optional<qint64> queued;
        std::optional<qint64> blocked;
        std::optional<QString> detail;
    };
    struct ApprovalsPayload
    {
        std::optional<qint64> total;
        std::optional<QString> detail;
    };
    struct ModelPayload
    {
        std::optional<bool> ok;
        std::optional<QString> engine;
        std::optional<QString> detail;
    };
    struct ActivityPayload
    {
        std::optional<qint64> active_count;
        std::optional<qint64> active_run_ids;
        std::optional<qint64> active_runs_estimate;
    };
    struct MemoryPayload
    {
        std::optional<QString> schema;
        std::optional<bool> ok;
        std::optional<bool> workspace_reachable;
        std::optional<QString> workspace_folder_name;
    };
    struct KnowledgePayload
    {
        std::optional<bool> ok;
        std::optional<qint64> corpus_count;
        std::optional<qint64> failed;
        std::optional<qint64> partial;
        std::optional<qint64> running;
        std::optional<qint64> search_index_pending;
        std::optional<qint64> drift;
        std::optional<QString> detail;
    };
    struct ScheduleHint
    {
        std::optional<QString> id;
        std::optional<QString> schedule;
        std::optional<QString> next_run_at;
        std::optional<QString> last_run_at;
        std::optional<qint64> runs_completed;
        std::optional<qint64> repeat_count;
    };

    std::optional<qint64> scheduled_jobs_active;
    std::optional<QList<ScheduleHint>> schedule_hints;
    std::optional<SearchPayload> search;
    std::optional<MeshPayload> mesh;
    std::optional<KanbanPayload> kanban;
    std::optional<ApprovalsPayload> approvals;
    std::optional<ModelPayload> model;
    std::optional<ActivityPayload> activity;
    std::optional<MemoryPayload> memory;
    std::optional<KnowledgePayload> knowledge;
    std::optional<qint64> generated_at_ms;

    // The payload of a reply body; nothing when the body does not decode as a whole.
    static std::optional<TrustSummaryPayload> decode(const QByteArray& body);
    static std::optional<TrustSummaryPayload> fromJson(const QJsonObject& object);
};
