#include "kanban/KanbanViewModel.h"

#include "activity/SubagentTracker.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr qsizetype kKanbanFinishedLaneCap = 50;

QString kanbanBatchIDOf(const KanbanTask& task)
{
    const QJsonValue council = task.metadata.value(QStringLiteral("council_batch_id"));
    if (council.isString() && !council.toString().isEmpty())
        return council.toString();
    const QJsonValue coordinator = task.metadata.value(QStringLiteral("coordinator_batch_id"));
    return coordinator.isString() ? coordinator.toString() : QString();
}

} // namespace

QList<KanbanTask> KanbanViewModel::visibleTasks() const
{
    const QString batch = m_highlightCoordinatorBatchID.trimmed();
    if (batch.isEmpty())
        return m_tasks;
    QList<KanbanTask> visible;
    for (const KanbanTask& task : m_tasks) {
        if (kanbanBatchIDOf(task) == batch)
            visible.append(task);
    }
    return visible;
}

QStringList KanbanViewModel::assigneeOptions() const
{
    QSet<QString> options;
    const QList<KanbanTask> visible = visibleTasks();
    for (const KanbanTask& task : visible)
        options.insert(task.assignee);
    for (auto it = m_jobRoster.cbegin(); it != m_jobRoster.cend(); ++it)
        options.insert(it.key());
    QStringList sorted(options.cbegin(), options.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QString KanbanViewModel::displayName(const QString& assigneeID) const
{
    const QList<KanbanTask> visible = visibleTasks();
    for (const KanbanTask& task : visible) {
        if (task.assignee == assigneeID)
            return SubagentTracker::displayName(assigneeID, task.assigneeDisplay);
    }
    const auto job = m_jobRoster.constFind(assigneeID);
    if (job != m_jobRoster.cend())
        return job.value();
    return SubagentTracker::displayName(assigneeID, QString());
}

bool KanbanViewModel::dispatcherNeedsNudge() const
{
    return kanbanDispatcherNeedsNudge(m_dispatcherHealth, m_tasks);
}

bool kanbanDispatcherNeedsNudge(const QJsonObject& health, const QList<KanbanTask>& tasks)
{
    const QJsonValue dispatcher = health.value(QStringLiteral("dispatcher"));
    if (!dispatcher.isObject())
        return false;
    const QJsonObject object = dispatcher.toObject();
    const QJsonValue needsRestart = object.value(QStringLiteral("needs_restart"));
    if (needsRestart.isBool())
        return needsRestart.toBool();
    const QJsonValue owner = object.value(QStringLiteral("owner_process"));
    if (owner.isBool() && !owner.toBool())
        return false;
    const QJsonValue running = object.value(QStringLiteral("running"));
    if (!running.isBool() || running.toBool())
        return false;
    return std::any_of(tasks.cbegin(), tasks.cend(), [](const KanbanTask& task) {
        return task.status == QLatin1String("todo") || task.status == QLatin1String("ready")
            || task.status == QLatin1String("in_progress");
    });
}

QCoro::Task<> KanbanViewModel::setConversationFilter(CancelToken token, std::optional<QString> threadID, bool enabled)
{
    m_originThreadFilter = threadID.value_or(QString());
    m_filterThisConversation = enabled && !m_originThreadFilter.isEmpty();
    emit conversationFilterChanged();
    QCoro::Task<> reload = hydrate(token);
    co_await token.task(std::move(reload));
}

QCoro::Task<> KanbanViewModel::updateConversationThread(CancelToken token, std::optional<QString> threadID)
{
    if (!m_filterThisConversation)
        co_return;
    const QString trimmed = threadID.value_or(QString()).trimmed();
    if (!trimmed.isEmpty() && trimmed == m_originThreadFilter)
        co_return;
    m_originThreadFilter = trimmed;
    m_filterThisConversation = false;
    emit conversationFilterChanged();
    QCoro::Task<> reload = hydrate(token);
    co_await token.task(std::move(reload));
}

QList<KanbanViewModel::Lane> KanbanViewModel::lanes(const std::optional<QString>& profile) const
{
    static const QStringList order{"todo", "ready", "in_progress", "blocked", "done", "cancelled"};
    QList<Lane> result;
    result.reserve(order.size());
    for (const QString& status : order)
        result.append({status, {}});
    const QList<KanbanTask> visible = visibleTasks();
    for (const KanbanTask& task : visible) {
        if (profile && task.assignee != *profile)
            continue;
        const qsizetype lane = order.indexOf(task.status);
        if (lane >= 0)
            result[lane].second.append(task);
    }
    for (Lane& lane : result) {
        std::stable_sort(lane.second.begin(), lane.second.end(),
                         [](const KanbanTask& a, const KanbanTask& b) { return a.priority < b.priority; });
        const bool finished = lane.first == QLatin1String("done") || lane.first == QLatin1String("cancelled");
        if (finished && lane.second.size() > kKanbanFinishedLaneCap)
            lane.second.resize(kKanbanFinishedLaneCap);
    }
    return result;
}
