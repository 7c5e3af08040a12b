#include "kanban/KanbanViewModel.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"

#include <QHash>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QStringList& kanbanTerminalStatuses()
{
    static const QStringList statuses{"done", "cancelled", "gave_up"};
    return statuses;
}

const QStringList& kanbanRunEndingStatuses()
{
    static const QStringList statuses{"done", "blocked", "cancelled", "gave_up"};
    return statuses;
}

const QStringList& kanbanDecisiveEventKinds()
{
    static const QStringList kinds{"completed", "failed", "gave_up", "cancelled", "blocked", "status", "deleted"};
    return kinds;
}

const QStringList& kanbanPlaceholderEventKinds()
{
    static const QStringList kinds{"created", "claimed", "promoted", "status", "completed"};
    return kinds;
}

bool isBackwardKanbanEvent(const KanbanEvent& event)
{
    if (event.kanbanEvent == QLatin1String("failed") || event.kanbanEvent == QLatin1String("unblocked"))
        return true;
    return !event.fromStatus.isEmpty() && !event.toStatus.isEmpty()
        && kanbanStatusRank(event.toStatus) < kanbanStatusRank(event.fromStatus);
}

bool endsKanbanForward(const KanbanEvent& event)
{
    return kanbanTerminalStatuses().contains(event.toStatus) || event.kanbanEvent == QLatin1String("completed");
}

QString kanbanPlaceholderStatus(const KanbanEvent& event, const QString& kind)
{
    if (!event.toStatus.isEmpty())
        return event.toStatus;
    if (kind == QLatin1String("completed"))
        return QStringLiteral("done");
    if (kind == QLatin1String("claimed"))
        return QStringLiteral("in_progress");
    return QStringLiteral("todo");
}

constexpr std::chrono::milliseconds kKanbanConfirmDelay{600};
constexpr std::chrono::milliseconds kKanbanResyncDelay{400};
constexpr std::chrono::milliseconds kKanbanRunsReloadDelay{300};
constexpr std::chrono::milliseconds kKanbanRefetchTimeout{180000};

} // namespace

bool kanbanKeepsPendingEvent(const KanbanEvent& existing, const KanbanEvent& incoming)
{
    if (incoming.kanbanEvent == QLatin1String("progress"))
        return true;
    if (existing.kanbanEvent == QLatin1String("progress"))
        return false;
    if (isBackwardKanbanEvent(incoming))
        return endsKanbanForward(existing);
    if (isBackwardKanbanEvent(existing))
        return !endsKanbanForward(incoming);
    const bool incomingDecisive = kanbanDecisiveEventKinds().contains(incoming.kanbanEvent);
    const bool existingDecisive = kanbanDecisiveEventKinds().contains(existing.kanbanEvent);
    if (incomingDecisive != existingDecisive)
        return existingDecisive;
    return kanbanStatusRank(incoming.toStatus) < kanbanStatusRank(existing.toStatus);
}

void KanbanViewModel::beginDrag(const QString& taskID)
{
    const QString id = taskID.trimmed();
    if (id.isEmpty())
        return;
    m_draggingTaskID = id;
    emit draggingTaskIDChanged();
    const std::chrono::milliseconds timeout = m_timing.dragSafetyTimeout;
    m_dragSafetyTask.start([this, id, timeout](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(timeout);
        if (m_draggingTaskID == id)
            endDrag();
    });
}

void KanbanViewModel::endDrag()
{
    m_dragSafetyTask.cancel();
    const bool wasDragging = m_draggingTaskID.has_value();
    m_draggingTaskID.reset();
    if (wasDragging)
        emit draggingTaskIDChanged();
    QList<KanbanEvent> held;
    held.swap(m_dragQueuedEvents);
    if (!held.isEmpty())
        applyEventBatch(held);
}

void KanbanViewModel::applyEventBatch(const QList<KanbanEvent>& batch)
{
    if (batch.isEmpty())
        return;
    QList<KanbanEvent> boardWide;
    QHash<QString, KanbanEvent> pending;
    QStringList order;
    for (const KanbanEvent& event : batch) {
        if (event.taskID.isEmpty()) {
            boardWide.append(event);
            continue;
        }
        if (m_draggingTaskID && *m_draggingTaskID == event.taskID) {
            m_dragQueuedEvents.append(event);
            continue;
        }
        auto slot = pending.find(event.taskID);
        if (slot == pending.end()) {
            pending.insert(event.taskID, event);
            order.append(event.taskID);
        } else if (!kanbanKeepsPendingEvent(slot.value(), event)) {
            slot.value() = event;
        }
    }
    if (boardWide.isEmpty() && pending.isEmpty())
        return;
    // The board redraws once per batch: its views follow tasksChanged, which we hold back here.
    QSignalBlocker quiet(this);
    m_applyingBatch = true;
    for (const KanbanEvent& event : std::as_const(boardWide))
        applyEvent(event);
    QList<KanbanEvent> coalesced;
    coalesced.reserve(order.size());
    for (const QString& id : std::as_const(order)) {
        const KanbanEvent& event = pending[id];
        applyEvent(event);
        coalesced.append(event);
    }
    m_applyingBatch = false;
    quiet.unblock();
    emit tasksChanged();
    emit runsChanged();
    emit selectedTaskIDChanged();
    notifyLifecycleBatch(coalesced);
    const bool confirms = std::any_of(coalesced.cbegin(), coalesced.cend(),
                                      [](const KanbanEvent& e) { return e.kanbanEvent != QLatin1String("progress"); });
    if (confirms)
        scheduleConfirmHydrate();
}

void KanbanViewModel::scheduleConfirmHydrate()
{
    // Every restart cancels a sleeping task, which unwinds on a later pass: a batch restarts once.
    if (m_applyingBatch)
        return;
    ++m_confirmScheduleCount;
    scheduleHydrate(kKanbanConfirmDelay);
}

void KanbanViewModel::applyEvent(const KanbanEvent& event)
{
    const QString& kind = event.kanbanEvent;
    const QString& id = event.taskID;
    if (m_filterThisConversation && !m_originThreadFilter.isEmpty()) {
        const QString origin = event.originThreadID.value_or(QString()).trimmed();
        if (!origin.isEmpty() && origin != m_originThreadFilter && indexOfTask(id) < 0)
            return;
    }
    const QDateTime at = now();
    if (kind == QLatin1String("bulk_cleared")) {
        m_recentSSETouch.clear();
        m_recentSSEDemotion.clear();
    } else if (kind == QLatin1String("resync_required")) {
        m_recentSSEDemotion.clear();
    } else if (kind == QLatin1String("deleted")) {
        m_recentSSETouch.remove(id);
        m_recentSSEDemotion.remove(id);
    } else if (!id.isEmpty()) {
        m_recentSSETouch.insert(id, at);
    }

    if (kind == QLatin1String("progress")) {
        const QString note = event.progressNote.value_or(QString()).trimmed();
        if (!note.isEmpty())
            m_latestProgressByTask.insert(id, note);
        m_runsRevision[id] += 1;
        emit runsChanged();
        if (m_selectedTaskID == id)
            scheduleRunsReload(id);
        return;
    }
    if (kind == QLatin1String("deleted")) {
        m_tasks.removeIf([&id](const KanbanTask& task) { return task.id == id; });
        emit tasksChanged();
        m_runsByTask.remove(id);
        emit runsChanged();
        if (m_selectedTaskID == id)
            setSelectedTaskID(std::nullopt);
        return;
    }
    if (kind == QLatin1String("bulk_cleared")) {
        runDetached([this](CancelToken token) { return hydrate(token); });
        return;
    }
    if (kind == QLatin1String("resync_required")) {
        scheduleResyncHydrate(kKanbanResyncDelay);
        return;
    }

    insertPlaceholderTask(event);
    const qsizetype index = indexOfTask(id);
    if (index < 0) {
        launchHydrate();
        m_runsByTask.remove(id);
        emit runsChanged();
        return;
    }
    if (kind == QLatin1String("created"))
        return;
    const KanbanTask& current = m_tasks.at(index);
    if (kanbanRunEndingStatuses().contains(event.toStatus) || kind == QLatin1String("completed")) {
        m_recentSSEDemotion.remove(id);
        m_latestProgressByTask.remove(id);
        const QString status = event.toStatus.isEmpty() ? QStringLiteral("done") : event.toStatus;
        replaceTask(index, current.withStatus(status, event.assignee, event.assigneeDisplay));
        m_runsRevision[id] += 1;
        emit runsChanged();
        scheduleConfirmHydrate();
        const QString taskID = id;
        runDetached([this, taskID](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> runs = loadRuns(token, taskID, true);
            co_await token.task(std::move(runs));
            QCoro::Task<> refetch = refetchTask(token, taskID);
            co_await token.task(std::move(refetch));
        });
        return;
    }
    if (!event.toStatus.isEmpty()) {
        const QString prior = event.fromStatus.isEmpty() ? current.status : event.fromStatus;
        const int toRank = kanbanStatusRank(event.toStatus);
        const int priorRank = kanbanStatusRank(prior);
        if (toRank < priorRank)
            m_recentSSEDemotion.insert(id, at);
        else if (toRank > priorRank)
            m_recentSSEDemotion.remove(id);
        replaceTask(index, current.withStatus(event.toStatus, event.assignee, event.assigneeDisplay));
        if (event.toStatus == QLatin1String("ready")) {
            const QString taskID = id;
            runDetached([this, taskID](CancelToken token) { return refetchTask(token, taskID); });
        }
    }
    m_runsByTask.remove(id);
    emit runsChanged();
}

void KanbanViewModel::insertPlaceholderTask(const KanbanEvent& event)
{
    const QString id = event.taskID.trimmed();
    if (id.isEmpty() || indexOfTask(id) >= 0)
        return;
    const QString kind = event.kanbanEvent.trimmed();
    if (!kanbanPlaceholderEventKinds().contains(kind))
        return;
    QString assignee = event.assignee.trimmed();
    if (assignee.isEmpty())
        assignee = QStringLiteral("general");
    const QString origin = event.originThreadID.value_or(QString()).trimmed();
    QJsonObject metadata;
    if (!origin.isEmpty())
        metadata.insert(QStringLiteral("origin_thread_id"), origin);
    const QString batch = m_highlightCoordinatorBatchID.trimmed();
    if (!batch.isEmpty())
        metadata.insert(QStringLiteral("council_batch_id"), batch);
    const std::optional<KanbanTask> placeholder = KanbanTask::placeholder(
        id, QStringLiteral("Kanban task"), kanbanPlaceholderStatus(event, kind), assignee, event.assigneeDisplay, origin, metadata);
    if (placeholder)
        appendTask(*placeholder);
}

QCoro::Task<> KanbanViewModel::refetchTask(CancelToken token, QString taskID)
{
    const std::optional<QUrl> base = requestBaseURL();
    if (!base)
        co_return;
    const std::optional<QUrl> url = backendURLForID(QStringLiteral("kanban/tasks"), taskID, base);
    if (!url)
        co_return;
    QCoro::Task<BackendReply> pending = send(token, *url, "GET", std::nullopt, kKanbanRefetchTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status) {
        qCDebug(kanbanLogger, "refetchTask failed: %s", qUtf8Printable(reply.error.value_or(QStringLiteral("no reply"))));
        co_return;
    }
    // An error body is never taken for the task.
    if (!reply.isSuccess()) {
        qCDebug(kanbanLogger, "refetchTask failed: HTTP %d", *reply.status);
        co_return;
    }
    QString failure;
    const std::optional<KanbanTask> task = KanbanTask::fromJsonBytes(reply.data.value_or(QByteArray()), &failure);
    if (!task || task->id != taskID) {
        qCDebug(kanbanLogger, "refetchTask failed: %s", qUtf8Printable(task ? QStringLiteral("another task") : failure));
        co_return;
    }
    const qsizetype index = indexOfTask(taskID);
    if (index >= 0)
        replaceTask(index, *task);
    else
        appendTask(*task);
}

void KanbanViewModel::scheduleRunsReload(const QString& taskID)
{
    std::unique_ptr<OwnedTask>& slot = m_runsReloadTasks[taskID];
    if (!slot)
        slot = std::make_unique<OwnedTask>();
    const QString id = taskID;
    slot->start([this, id](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(kKanbanRunsReloadDelay);
        QCoro::Task<> runs = loadRuns(token, id, true);
        co_await token.task(std::move(runs));
    });
}

void KanbanViewModel::notifyLifecycleBatch(const QList<KanbanEvent>& events)
{
    if (!onKanbanLifecycleBatch || events.isEmpty())
        return;
    QSet<QString> threads;
    for (const KanbanEvent& event : events) {
        const QString origin = event.originThreadID.value_or(QString()).trimmed();
        if (!origin.isEmpty())
            threads.insert(origin);
    }
    const QString filter = m_originThreadFilter.trimmed();
    if (threads.isEmpty() && m_filterThisConversation && !filter.isEmpty())
        threads.insert(filter);
    if (!threads.isEmpty())
        onKanbanLifecycleBatch(threads);
}
