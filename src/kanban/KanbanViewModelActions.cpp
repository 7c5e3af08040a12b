#include "kanban/KanbanViewModel.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "platform/JsonMembers.h"
#include "text/StrictUtf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr std::chrono::milliseconds kKanbanActionTimeout{180000};
constexpr std::chrono::milliseconds kKanbanActionRehydrateDelay{250};

QString kanbanBodyText(const std::optional<QByteArray>& body)
{
    return decodeStrictUtf8(body.value_or(QByteArray())).value_or(QString());
}

qint64 kanbanCountMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    return std::isfinite(number) ? static_cast<qint64>(std::trunc(number)) : 0;
}

// The URL of kanban/tasks/<id>[/<action>], the id checked and kept as one segment.
std::optional<QUrl> kanbanTaskURL(const std::optional<QUrl>& base, const QString& taskID, const QString& action = {})
{
    std::optional<QUrl> url = backendURLForID(QStringLiteral("kanban/tasks"), taskID, base);
    if (url && !action.isEmpty())
        url = appendingPathSegment(*url, action);
    return url;
}

} // namespace

QString kanbanClearErrorMessage(int status, const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    const QJsonValue error = object ? object->value(QStringLiteral("error")) : QJsonValue();
    if (error.isString() && !error.toString().isEmpty())
        return QStringLiteral("Can't clear — ") + error.toString();
    return QStringLiteral("clear: server returned %1").arg(status);
}

QString kanbanDeleteErrorMessage(int status, const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return QStringLiteral("delete: server returned %1").arg(status);
    const QString code = stringMember(*object, QStringLiteral("code"));
    const QString error = stringMember(*object, QStringLiteral("error"));
    if (code == QLatin1String("parent_of_active_children")) {
        static const QRegularExpression pattern(QStringLiteral("(\\d+)\\s+active child"));
        const QRegularExpressionMatch match = pattern.match(error);
        bool ok = false;
        const qint64 count = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        if (ok && count > 0)
            return QStringLiteral("Can't remove — %1 active %2 still depend on this parent.")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("child task") : QStringLiteral("child tasks"));
        return QStringLiteral("Can't remove — active child task(s) still depend on this parent.");
    }
    if (!error.isEmpty())
        return QStringLiteral("Can't remove — ") + error;
    return QStringLiteral("delete: server returned %1").arg(status);
}

std::optional<QUrl> KanbanViewModel::actionURL(const QString& path,
                                               const std::function<std::optional<QUrl>(const QUrl&)>& build)
{
    const std::optional<QUrl> base = requestBaseURL();
    if (!base) {
        setLastError(path + QStringLiteral(": backend unavailable"));
        return std::nullopt;
    }
    const std::optional<QUrl> url = build(*base);
    if (!url)
        setLastError(path + QStringLiteral(": invalid URL"));
    return url;
}

QCoro::Task<std::optional<QByteArray>> KanbanViewModel::postActionData(CancelToken token, QString path, std::optional<QJsonObject> body)
{
    const std::optional<QUrl> url = actionURL(path, [&path](const QUrl& base) -> std::optional<QUrl> {
        // Ids inside the path stay single segments: every piece passes the path-id check.
        const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            return std::nullopt;
        QUrl url = base;
        for (const QString& piece : pieces)
            url = appendingPathSegment(url, pathIDOrInvalid(piece));
        return url;
    });
    if (!url)
        co_return std::nullopt;
    co_return co_await token.task(postActionToURL(token, *url, path, body));
}

QCoro::Task<std::optional<QByteArray>> KanbanViewModel::postTaskActionData(CancelToken token, QString taskID, QString action,
                                                                           std::optional<QJsonObject> body)
{
    const QString path = QStringLiteral("kanban/tasks/") + taskID + u'/' + action;
    const std::optional<QUrl> url =
        actionURL(path, [&taskID, &action](const QUrl& base) { return kanbanTaskURL(base, taskID, action); });
    if (!url)
        co_return std::nullopt;
    co_return co_await token.task(postActionToURL(token, *url, path, body));
}

QCoro::Task<std::optional<QByteArray>> KanbanViewModel::postActionToURL(CancelToken token, QUrl url, QString path,
                                                                        std::optional<QJsonObject> body)
{
    QCoro::Task<BackendReply> pending = send(token, url, "POST", body, kKanbanActionTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status) {
        const QString failure = reply.error.value_or(QStringLiteral("no reply"));
        qCCritical(kanbanLogger, "Kanban action %s failed: %s", qUtf8Printable(Log::privateValue(path)), qUtf8Printable(failure));
        setLastError(path + QStringLiteral(": ") + failure);
        co_return std::nullopt;
    }
    if (reply.isSuccess()) {
        setLastError(std::nullopt);
        co_return reply.data.value_or(QByteArray());
    }
    qCCritical(kanbanLogger, "Kanban action %s HTTP %d: %s", qUtf8Printable(Log::privateValue(path)), *reply.status,
               qUtf8Printable(Log::privateValue(kanbanBodyText(reply.data))));
    setLastError(path + QStringLiteral(": server returned %1").arg(*reply.status));
    co_return std::nullopt;
}

QCoro::Task<bool> KanbanViewModel::postAction(CancelToken token, QString path, std::optional<QJsonObject> body)
{
    QCoro::Task<std::optional<QByteArray>> pending = postActionData(token, path, body);
    const std::optional<QByteArray> data = co_await token.task(std::move(pending));
    co_return data.has_value();
}

QCoro::Task<> KanbanViewModel::updateStatus(CancelToken token, QString taskID, QString status)
{
    if (status == QLatin1String("cancelled")) {
        QCoro::Task<> cancel = cancelTask(token, taskID);
        co_await token.task(std::move(cancel));
        co_return;
    }
    QJsonObject fields{{"status", status}};
    QCoro::Task<> patch = patchTask(token, taskID, fields);
    co_await token.task(std::move(patch));
}

QCoro::Task<> KanbanViewModel::restartTask(CancelToken token, QString taskID)
{
    QCoro::Task<> ready = updateStatus(token, taskID, QStringLiteral("ready"));
    co_await token.task(std::move(ready));
    QCoro::Task<bool> nudge = postAction(token, QStringLiteral("kanban/dispatcher/nudge"), std::nullopt);
    const bool nudged = co_await token.task(std::move(nudge));
    if (nudged) {
        QCoro::Task<> health = refreshDispatcherHealth(token);
        co_await token.task(std::move(health));
    }
}

QCoro::Task<> KanbanViewModel::unblockTask(CancelToken token, QString taskID)
{
    QCoro::Task<std::optional<QByteArray>> post = postTaskActionData(token, taskID, QStringLiteral("unblock"), std::nullopt);
    const bool ok = (co_await token.task(std::move(post))).has_value();
    if (ok) {
        clearRecentDemotion(taskID);
        scheduleHydrate(kKanbanActionRehydrateDelay);
        co_return;
    }
    QCoro::Task<> reload = hydrate(token);
    co_await token.task(std::move(reload));
}

QCoro::Task<> KanbanViewModel::blockTask(CancelToken token, QString taskID, QString reason)
{
    QJsonObject body{{"reason", reason}};
    QCoro::Task<std::optional<QByteArray>> post = postTaskActionData(token, taskID, QStringLiteral("block"), body);
    const bool ok = (co_await token.task(std::move(post))).has_value();
    if (ok) {
        clearRecentDemotion(taskID);
        scheduleHydrate(kKanbanActionRehydrateDelay);
        co_return;
    }
    QCoro::Task<> reload = hydrate(token);
    co_await token.task(std::move(reload));
}

QCoro::Task<> KanbanViewModel::cancelTask(CancelToken token, QString taskID)
{
    if (m_cancellingTaskIDs.contains(taskID))
        co_return;
    m_cancellingTaskIDs.insert(taskID);
    emit cancellingTaskIDsChanged();
    QPointer<KanbanViewModel> self(this);
    bool reread = true;
    try {
        QJsonObject body{{"cascade", true}};
        QCoro::Task<std::optional<QByteArray>> post = postTaskActionData(token, taskID, QStringLiteral("cancel"), body);
        const std::optional<QByteArray> data = co_await token.task(std::move(post));
        if (data) {
            const std::optional<QJsonObject> reply = jsonObjectOf(*data);
            const QJsonValue cancelled = reply ? reply->value(QStringLiteral("cancelled")) : QJsonValue();
            QStringList ids;
            bool readable = cancelled.isArray();
            const QJsonArray array = cancelled.toArray();
            for (const QJsonValue& id : array) {
                readable = readable && id.isString();
                ids << id.toString();
            }
            if (readable && !ids.isEmpty()) {
                applyCancelledLocally(ids);
                scheduleHydrate(kKanbanActionRehydrateDelay);
                reread = false;
            }
        }
        if (reread) {
            QCoro::Task<> reload = hydrate(token);
            co_await token.task(std::move(reload));
        }
    } catch (const TaskCancelled&) {
        if (self) {
            m_cancellingTaskIDs.remove(taskID);
            emit cancellingTaskIDsChanged();
        }
        throw;
    }
    m_cancellingTaskIDs.remove(taskID);
    emit cancellingTaskIDsChanged();
}

void KanbanViewModel::applyCancelledLocally(const QStringList& ids)
{
    QSet<QString> set;
    for (const QString& id : ids) {
        if (!id.isEmpty())
            set.insert(id);
    }
    if (set.isEmpty())
        return;
    for (const QString& id : std::as_const(set))
        m_recentSSEDemotion.remove(id);
    bool changed = false;
    for (KanbanTask& task : m_tasks) {
        if (!set.contains(task.id))
            continue;
        task = task.withStatus(QStringLiteral("cancelled"), QString(), QString());
        changed = true;
    }
    if (changed)
        emit tasksChanged();
}

void KanbanViewModel::clearRecentDemotion(const QString& taskID)
{
    const QString id = taskID.trimmed();
    if (!id.isEmpty())
        m_recentSSEDemotion.remove(id);
}

QCoro::Task<> KanbanViewModel::reassignTask(CancelToken token, QString taskID, QString assignee, bool force)
{
    QJsonObject fields{{"assignee", assignee}, {"force", force}};
    QCoro::Task<> patch = patchTask(token, taskID, fields);
    co_await token.task(std::move(patch));
}

QCoro::Task<> KanbanViewModel::patchTask(CancelToken token, QString taskID, QJsonObject fields)
{
    const std::optional<QUrl> url = kanbanTaskURL(requestBaseURL(), taskID);
    if (!url) {
        setLastError(QStringLiteral("patch: backend unavailable"));
        co_return;
    }
    QCoro::Task<BackendReply> pending = send(token, *url, "PATCH", fields, kKanbanActionTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status && reply.sent) {
        const QString failure = reply.error.value_or(QStringLiteral("no reply"));
        qCCritical(kanbanLogger, "patchTask failed: %s", qUtf8Printable(failure));
        setLastError(QStringLiteral("patch: ") + failure);
    } else if (reply.status && *reply.status >= 400) {
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        const QJsonValue error = object ? object->value(QStringLiteral("error")) : QJsonValue();
        const QString message = error.isString() ? error.toString() : QStringLiteral("HTTP %1").arg(*reply.status);
        qCCritical(kanbanLogger, "patchTask %s failed: %s", qUtf8Printable(Log::privateValue(taskID)), qUtf8Printable(message));
        setLastError(message);
    } else {
        clearRecentDemotion(taskID);
    }
    QCoro::Task<> refetch = refetchTask(token, taskID);
    co_await token.task(std::move(refetch));
}

void KanbanViewModel::removeTasksLocally(const QSet<QString>& ids)
{
    m_tasks.removeIf([&ids](const KanbanTask& task) { return ids.contains(task.id); });
    emit tasksChanged();
    for (const QString& id : ids)
        m_runsByTask.remove(id);
    emit runsChanged();
    if (m_selectedTaskID && ids.contains(*m_selectedTaskID))
        setSelectedTaskID(std::nullopt);
}

QCoro::Task<> KanbanViewModel::deleteTask(CancelToken token, QString taskID)
{
    const std::optional<QUrl> url = kanbanTaskURL(requestBaseURL(), taskID);
    if (!url) {
        setLastError(QStringLiteral("delete: backend unavailable"));
        co_return;
    }
    QCoro::Task<BackendReply> pending = send(token, *url, "DELETE", std::nullopt, kKanbanActionTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status) {
        const QString failure = reply.error.value_or(QStringLiteral("no reply"));
        qCCritical(kanbanLogger, "deleteTask failed: %s", qUtf8Printable(failure));
        setLastError(QStringLiteral("delete: ") + failure);
        co_return;
    }
    if (reply.isSuccess()) {
        removeTasksLocally({taskID});
        setLastError(std::nullopt);
        co_return;
    }
    const QByteArray body = reply.data.value_or(QByteArray());
    qCCritical(kanbanLogger, "deleteTask HTTP %d: %s", *reply.status, qUtf8Printable(Log::privateValue(kanbanBodyText(reply.data))));
    setLastError(kanbanDeleteErrorMessage(*reply.status, body));
}

QCoro::Task<> KanbanViewModel::clearTasks(CancelToken token, QString status)
{
    const std::optional<QUrl> base = requestBaseURL();
    const std::optional<QUrl> url = base ? appendingPathAndQuery(*base, {QStringLiteral("kanban"), QStringLiteral("tasks"), QStringLiteral("clear")}, {})
                                         : std::nullopt;
    if (!url) {
        setLastError(QStringLiteral("clear: backend unavailable"));
        co_return;
    }
    QJsonObject body{{"status", status}};
    const QString tenant = tenantSetting();
    if (!tenant.isEmpty())
        body.insert(QStringLiteral("tenant"), tenant);
    QCoro::Task<BackendReply> pending = send(token, *url, "POST", body, kKanbanActionTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status) {
        const QString failure = reply.error.value_or(QStringLiteral("no reply"));
        qCCritical(kanbanLogger, "clearTasks failed: %s", qUtf8Printable(failure));
        setLastError(QStringLiteral("clear: ") + failure);
        co_return;
    }
    if (!reply.isSuccess()) {
        qCCritical(kanbanLogger, "clearTasks HTTP %d: %s", *reply.status, qUtf8Printable(Log::privateValue(kanbanBodyText(reply.data))));
        setLastError(kanbanClearErrorMessage(*reply.status, reply.data.value_or(QByteArray())));
        co_return;
    }
    const QJsonObject object = jsonObjectOf(reply.data.value_or(QByteArray())).value_or(QJsonObject());
    const qint64 deleted = kanbanCountMember(object, QStringLiteral("deleted_count"));
    const qint64 skipped = kanbanCountMember(object, QStringLiteral("skipped_count"));
    const QJsonValue deletedIDs = object.value(QStringLiteral("deleted_ids"));
    bool listed = deletedIDs.isArray();
    QSet<QString> ids;
    const QJsonArray array = deletedIDs.toArray();
    for (const QJsonValue& id : array) {
        listed = listed && id.isString();
        ids.insert(id.toString());
    }
    if (listed) {
        removeTasksLocally(ids);
    } else {
        QCoro::Task<> reload = hydrate(token);
        co_await token.task(std::move(reload));
    }
    if (skipped < 1)
        setLastError(std::nullopt);
    else
        setLastError(QStringLiteral("Cleared %1; kept %2 that could not be removed.").arg(deleted).arg(skipped));
}
