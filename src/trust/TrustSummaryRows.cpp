// The trust summary card's rows, badge and schedule lines: pure functions of the payload.
#include "trust/TrustSummaryCardView.h"

#include "platform/StrictDateTime.h"
#include "text/GraphemeText.h"

#include <QCoreApplication>
#include <QLocale>

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace {

bool isBlankSummaryText(const QString& text)
{
    return text.trimmed().isEmpty();
}

qint64 positiveOrZero(const std::optional<qint64>& value)
{
    return value && *value > 0 ? *value : 0;
}

QString trustSummaryText(const char* text, const char* note)
{
    return QCoreApplication::translate("TrustSummaryCardView", text, note);
}

} // namespace

QString TrustSummaryCardView::engineLabel(const std::optional<QString>& engine)
{
    const QString lowered = engine.value_or(QString()).toLower();
    if (lowered == QLatin1String("mlx"))
        return trustSummaryText("MLX model", "Trust summary: local MLX inference");
    if (lowered == QLatin1String("exo"))
        return trustSummaryText("Exo model", "Trust summary: Exo inference backend");
    if (lowered == QLatin1String("external"))
        return trustSummaryText("LLM backend", "Trust summary: external OpenAI-compatible backend");
    return trustSummaryText("Model server", "Trust summary: generic inference backend");
}

QString TrustSummaryCardView::meshDetail(const TrustSummaryPayload::MeshPayload& mesh)
{
    const qint64 known = positiveOrZero(mesh.known_peer_count);
    const qint64 active = positiveOrZero(mesh.active_session_count);
    if (active == 0) {
        if (known == 0) {
            if (mesh.mesh_listening.value_or(false))
                return trustSummaryText("No peers", "Mesh running but no known peers");
            return QStringLiteral("0");
        }
        return trustSummaryText("%1 known", "Trusted mesh peers without live session").arg(known);
    }
    if (active < known)
        return trustSummaryText("%1 connected \u00b7 %2 known", "Mesh sessions and trusted peers").arg(active).arg(known);
    return trustSummaryText("%1 connected", "Active mesh sessions").arg(active);
}

QString TrustSummaryCardView::memoryDetail(std::optional<bool> workspaceReachable, const QString& trimmedFolderName)
{
    if (!workspaceReachable.value_or(false))
        return trustSummaryText("Not reachable", "Workspace path invalid or missing");
    if (!trimmedFolderName.isEmpty())
        return trustSummaryText("Folder %1", "Trust summary memory workspace label; folder is a directory name")
            .arg(trimmedFolderName);
    return trustSummaryText("Available", "Workspace folder name missing");
}

void TrustSummaryCardView::appendMemoryRow(const TrustSummaryPayload::MemoryPayload& memory, QList<Row>& rows)
{
    Row row;
    row.id = QStringLiteral("memory_workspace");
    row.label = trustSummaryText("Memory workspace", "Trust summary row title");
    if (memory.ok.value_or(false)) {
        row.detail = memoryDetail(memory.workspace_reachable, memory.workspace_folder_name.value_or(QString()).trimmed());
        row.severity = memory.workspace_reachable.value_or(false) ? TrustSeverity::ok : TrustSeverity::warn;
    } else {
        row.detail = trustSummaryText("Snapshot unavailable", "Trust summary memory detail");
        row.severity = TrustSeverity::warn;
    }
    rows.append(row);
}

void TrustSummaryCardView::appendKnowledgeRow(const TrustSummaryPayload::KnowledgePayload& knowledge, QList<Row>& rows)
{
    const qint64 corpora = positiveOrZero(knowledge.corpus_count);
    if (corpora == 0)
        return;
    Row row;
    row.id = QStringLiteral("knowledge");
    row.label = trustSummaryText("Knowledge", "Trust summary: studied-document library");
    const QString detail = knowledge.detail.value_or(QString()).trimmed();
    row.detail = !detail.isEmpty() ? detail
                                   : trustSummaryText("%1 libraries", "Knowledge corpus count fallback").arg(corpora);
    if (knowledge.ok == false || positiveOrZero(knowledge.failed) > 0 || positiveOrZero(knowledge.drift) > 0)
        row.severity = TrustSeverity::warn;
    else if (positiveOrZero(knowledge.running) > 0 || positiveOrZero(knowledge.search_index_pending) > 0)
        row.severity = TrustSeverity::info;
    else
        row.severity = TrustSeverity::ok;
    rows.append(row);
}

QList<TrustSummaryCardView::Row> TrustSummaryCardView::rows(const std::optional<TrustSummaryPayload>& payload)
{
    QList<Row> result;
    if (!payload)
        return result;

    // Active runs: the estimate wins over the id count whenever it is present.
    qint64 runs = 0;
    qint64 events = 0;
    if (payload->activity) {
        const TrustSummaryPayload::ActivityPayload& activity = *payload->activity;
        if (activity.active_runs_estimate)
            runs = *activity.active_runs_estimate;
        else if (activity.active_run_ids)
            runs = *activity.active_run_ids;
        runs = std::max<qint64>(runs, 0);
        events = activity.active_count.value_or(0);
    }
    result.append({QStringLiteral("active_runs"), QStringLiteral("Active runs"),
                   QStringLiteral("%1 run%2, %3 events").arg(runs).arg(runs == 1 ? QString() : QStringLiteral("s")).arg(events),
                   runs > 0 ? TrustSeverity::info : TrustSeverity::ok});

    result.append({QStringLiteral("scheduled_jobs"), QStringLiteral("Scheduled jobs"),
                   payload->scheduled_jobs_active ? QString::number(*payload->scheduled_jobs_active) : QStringLiteral("0"),
                   TrustSeverity::info});

    if (payload->model) {
        const TrustSummaryPayload::ModelPayload& model = *payload->model;
        Row row{QStringLiteral("model_server"), engineLabel(model.engine), QString(), TrustSeverity::warn};
        if (model.ok.value_or(false)) {
            row.detail = trustSummaryText("Working", "Inference backend reachable");
            row.severity = TrustSeverity::ok;
        } else if (model.detail && !isBlankSummaryText(*model.detail)) {
            row.detail = *model.detail;
        } else {
            row.detail = trustSummaryText("Unavailable", "Inference backend unreachable");
        }
        result.append(row);
    }

    if (payload->search) {
        const TrustSummaryPayload::SearchPayload& search = *payload->search;
        Row row;
        row.id = QStringLiteral("local_search");
        row.label = search.use_local_docker == false
            ? trustSummaryText("Web search", "Trust summary: remote SearXNG instance")
            : trustSummaryText("Local search", "Trust summary: SearXNG on this computer");
        const bool ok = search.ok.value_or(false);
        if (search.detail && !isBlankSummaryText(*search.detail))
            row.detail = *search.detail;
        else if (ok)
            row.detail = trustSummaryText("Working", "Search backend reachable");
        else
            row.detail = trustSummaryText("Unavailable", "Search backend unreachable");
        row.severity = ok ? TrustSeverity::ok : TrustSeverity::warn;
        result.append(row);
    }

    if (payload->mesh) {
        result.append({QStringLiteral("mesh_peers"), trustSummaryText("Mesh", "Trust summary: federated peer network"),
                       meshDetail(*payload->mesh),
                       positiveOrZero(payload->mesh->active_session_count) > 0 ? TrustSeverity::info : TrustSeverity::ok});
    }

    if (payload->kanban && payload->kanban->enabled.value_or(false)) {
        const TrustSummaryPayload::KanbanPayload& kanban = *payload->kanban;
        // Saturating: three huge counts must not wrap into "no work".
        qint64 work = 0;
        for (const std::optional<qint64>& count : {kanban.running, kanban.queued, kanban.blocked}) {
            if (qAddOverflow(work, positiveOrZero(count), &work))
                work = std::numeric_limits<qint64>::max();
        }
        if (work > 0) {
            const QString detail = kanban.detail.value_or(QString()).trimmed();
            result.append({QStringLiteral("kanban"), trustSummaryText("Kanban", "Trust summary: durable task board"),
                           !detail.isEmpty() ? detail : trustSummaryText("Active", "Kanban has work in flight"),
                           TrustSeverity::info});
        }
    }

    if (payload->approvals && positiveOrZero(payload->approvals->total) > 0) {
        const QString detail = payload->approvals->detail.value_or(QString()).trimmed();
        result.append({QStringLiteral("approvals"), trustSummaryText("Needs approval", "Trust summary: pending operator decisions"),
                       !detail.isEmpty() ? detail
                                         : trustSummaryText("%1 waiting", "Pending approval count").arg(*payload->approvals->total),
                       TrustSeverity::info});
    }

    if (payload->memory)
        appendMemoryRow(*payload->memory, result);
    if (payload->knowledge)
        appendKnowledgeRow(*payload->knowledge, result);
    return result;
}

TrustSeverity TrustSummaryCardView::overallSeverity(const QList<Row>& rows)
{
    if (rows.isEmpty())
        return TrustSeverity::info;
    TrustSeverity highest = TrustSeverity::ok;
    for (const Row& row : rows)
        highest = std::max(highest, row.severity);
    return highest;
}

qsizetype TrustSummaryCardView::attentionCount(const QList<Row>& rows)
{
    return std::count_if(rows.cbegin(), rows.cend(), [](const Row& row) {
        return row.severity == TrustSeverity::warn || row.severity == TrustSeverity::block;
    });
}

QString TrustSummaryCardView::statusSummaryText(const std::optional<QString>& fetchError,
                                                const std::optional<TrustSummaryPayload>& payload, const QList<Row>& rows)
{
    if (fetchError && !payload)
        return QStringLiteral("Unavailable");
    if (!payload)
        return QStringLiteral("Loading");
    const qsizetype attention = attentionCount(rows);
    if (attention == 0)
        return QStringLiteral("All normal");
    return QStringLiteral("%1 attention").arg(attention);
}

QString TrustSummaryCardView::scheduleTimeText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("\u2014");
    if (const std::optional<QDateTime> date = parseStrictDateTime(trimmed))
        return date->toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
    return GraphemeText::left(trimmed, 16);
}

TrustSummaryCardView::ScheduleLine TrustSummaryCardView::scheduleLine(const TrustSummaryPayload::ScheduleHint& hint)
{
    ScheduleLine line;
    line.shortID = hint.id && !hint.id->isEmpty() ? GraphemeText::left(*hint.id, 6) : QStringLiteral("?");
    line.title = hint.schedule && !hint.schedule->isEmpty() ? *hint.schedule : line.shortID;
    line.nextRun = hint.next_run_at && !hint.next_run_at->isEmpty() ? scheduleTimeText(*hint.next_run_at)
                                                                     : QStringLiteral("\u2014");
    line.lastRun = hint.last_run_at && !hint.last_run_at->isEmpty() ? scheduleTimeText(*hint.last_run_at)
                                                                     : QStringLiteral("never");
    return line;
}

QList<TrustSummaryCardView::ScheduleLine> TrustSummaryCardView::scheduleLines(
    const std::optional<TrustSummaryPayload>& payload)
{
    QList<ScheduleLine> lines;
    if (!payload || !payload->schedule_hints)
        return lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, payload->schedule_hints->size()); ++i)
        lines.append(scheduleLine(payload->schedule_hints->at(i)));
    return lines;
}

QString TrustSummaryCardView::severityWord(TrustSeverity severity)
{
    switch (severity) {
    case TrustSeverity::ok: return tr("OK");
    case TrustSeverity::info: return tr("Info");
    case TrustSeverity::warn: return tr("Needs attention");
    case TrustSeverity::block: return tr("Blocked");
    }
    return {};
}

QString TrustSummaryCardView::relativeUpdateText(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    if (seconds < 0) {
        const qint64 ahead = -seconds;
        if (ahead < 60)
            return tr("now");
        if (ahead < 3600)
            return ahead / 60 == 1 ? tr("in 1 minute") : tr("in %1 minutes").arg(ahead / 60);
        return ahead / 3600 == 1 ? tr("in 1 hour") : tr("in %1 hours").arg(ahead / 3600);
    }
    if (seconds < 60)
        return tr("now");
    if (seconds < 3600)
        return seconds / 60 == 1 ? tr("1 minute ago") : tr("%1 minutes ago").arg(seconds / 60);
    if (seconds < 86400)
        return seconds / 3600 == 1 ? tr("1 hour ago") : tr("%1 hours ago").arg(seconds / 3600);
    const qint64 days = seconds / 86400;
    return days == 1 ? tr("yesterday") : tr("%1 days ago").arg(days);
}
