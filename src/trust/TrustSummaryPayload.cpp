#include "trust/TrustSummaryPayload.h"

#include "platform/JsonMembers.h"

namespace {

using Payload = TrustSummaryPayload;

std::optional<Payload::SearchPayload> decodeSummarySearch(const QJsonObject& object)
{
    Payload::SearchPayload out;
    if (readOptionalBoolMember(object, QStringLiteral("ok"), out.ok)
        && readOptionalBoolMember(object, QStringLiteral("use_local_docker"), out.use_local_docker)
        && readOptionalStringMember(object, QStringLiteral("detail"), out.detail))
        return out;
    return std::nullopt;
}

std::optional<Payload::MeshPayload> decodeSummaryMesh(const QJsonObject& object)
{
    Payload::MeshPayload out;
    if (readOptionalBoolMember(object, QStringLiteral("mesh_listening"), out.mesh_listening)
        && readOptionalInt64Member(object, QStringLiteral("known_peer_count"), out.known_peer_count)
        && readOptionalInt64Member(object, QStringLiteral("active_session_count"), out.active_session_count))
        return out;
    return std::nullopt;
}

std::optional<Payload::KanbanPayload> decodeSummaryKanban(const QJsonObject& object)
{
    Payload::KanbanPayload out;
    if (readOptionalBoolMember(object, QStringLiteral("enabled"), out.enabled)
        && readOptionalInt64Member(object, QStringLiteral("running"), out.running)
        && readOptionalInt64Member(object, QStringLiteral("queued"), out.queued)
        && readOptionalInt64Member(object, QStringLiteral("blocked"), out.blocked)
        && readOptionalStringMember(object, QStringLiteral("detail"), out.detail))
        return out;
    return std::nullopt;
}

std::optional<Payload::ApprovalsPayload> decodeSummaryApprovals(const QJsonObject& object)
{
    Payload::ApprovalsPayload out;
    if (readOptionalInt64Member(object, QStringLiteral("total"), out.total)
        && readOptionalStringMember(object, QStringLiteral("detail"), out.detail))
        return out;
    return std::nullopt;
}

std::optional<Payload::ModelPayload> decodeSummaryModel(const QJsonObject& object)
{
    Payload::ModelPayload out;
    if (readOptionalBoolMember(object, QStringLiteral("ok"), out.ok)
        && readOptionalStringMember(object, QStringLiteral("engine"), out.engine)
        && readOptionalStringMember(object, QStringLiteral("detail"), out.detail))
        return out;
    return std::nullopt;
}

std::optional<Payload::ActivityPayload> decodeSummaryActivity(const QJsonObject& object)
{
    Payload::ActivityPayload out;
    if (readOptionalInt64Member(object, QStringLiteral("active_count"), out.active_count)
        && readOptionalInt64Member(object, QStringLiteral("active_run_ids"), out.active_run_ids)
        && readOptionalInt64Member(object, QStringLiteral("active_runs_estimate"), out.active_runs_estimate))
        return out;
    return std::nullopt;
}

std::optional<Payload::MemoryPayload> decodeSummaryMemory(const QJsonObject& object)
{
    Payload::MemoryPayload out;
    if (readOptionalStringMember(object, QStringLiteral("schema"), out.schema)
        && readOptionalBoolMember(object, QStringLiteral("ok"), out.ok)
        && readOptionalBoolMember(object, QStringLiteral("workspace_reachable"), out.workspace_reachable)
        && readOptionalStringMember(object, QStringLiteral("workspace_folder_name"), out.workspace_folder_name))
        return out;
    return std::nullopt;
}

std::optional<Payload::KnowledgePayload> decodeSummaryKnowledge(const QJsonObject& object)
{
    Payload::KnowledgePayload out;
    if (readOptionalBoolMember(object, QStringLiteral("ok"), out.ok)
        && readOptionalInt64Member(object, QStringLiteral("corpus_count"), out.corpus_count)
        && readOptionalInt64Member(object, QStringLiteral("failed"), out.failed)
        && readOptionalInt64Member(object, QStringLiteral("partial"), out.partial)
        && readOptionalInt64Member(object, QStringLiteral("running"), out.running)
        && readOptionalInt64Member(object, QStringLiteral("search_index_pending"), out.search_index_pending)
        && readOptionalInt64Member(object, QStringLiteral("drift"), out.drift)
        && readOptionalStringMember(object, QStringLiteral("detail"), out.detail))
        return out;
    return std::nullopt;
}

std::optional<Payload::ScheduleHint> decodeSummaryHint(const QJsonObject& object)
{
    Payload::ScheduleHint out;
    if (readOptionalStringMember(object, QStringLiteral("id"), out.id)
        && readOptionalStringMember(object, QStringLiteral("schedule"), out.schedule)
        && readOptionalStringMember(object, QStringLiteral("next_run_at"), out.next_run_at)
        && readOptionalStringMember(object, QStringLiteral("last_run_at"), out.last_run_at)
        && readOptionalInt64Member(object, QStringLiteral("runs_completed"), out.runs_completed)
        && readOptionalInt64Member(object, QStringLiteral("repeat_count"), out.repeat_count))
        return out;
    return std::nullopt;
}

} // namespace

std::optional<TrustSummaryPayload> TrustSummaryPayload::fromJson(const QJsonObject& object)
{
    TrustSummaryPayload out;
    const bool ok = readOptionalInt64Member(object, QStringLiteral("scheduled_jobs_active"), out.scheduled_jobs_active)
        && readOptionalObjectListMember(object, QStringLiteral("schedule_hints"), out.schedule_hints, &decodeSummaryHint)
        && readOptionalObjectMember(object, QStringLiteral("search"), out.search, &decodeSummarySearch)
        && readOptionalObjectMember(object, QStringLiteral("mesh"), out.mesh, &decodeSummaryMesh)
        && readOptionalObjectMember(object, QStringLiteral("kanban"), out.kanban, &decodeSummaryKanban)
        && readOptionalObjectMember(object, QStringLiteral("approvals"), out.approvals, &decodeSummaryApprovals)
        && readOptionalObjectMember(object, QStringLiteral("model"), out.model, &decodeSummaryModel)
        && readOptionalObjectMember(object, QStringLiteral("activity"), out.activity, &decodeSummaryActivity)
        && readOptionalObjectMember(object, QStringLiteral("memory"), out.memory, &decodeSummaryMemory)
        && readOptionalObjectMember(object, QStringLiteral("knowledge"), out.knowledge, &decodeSummaryKnowledge)
        && readOptionalInt64Member(object, QStringLiteral("generated_at_ms"), out.generated_at_ms);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<TrustSummaryPayload> TrustSummaryPayload::decode(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
