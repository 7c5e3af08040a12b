#include "kanban/KanbanViewModel.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "text/StrictUtf8.h"

#include <QJsonArray>

namespace {

constexpr std::chrono::milliseconds kKanbanQueryTimeout{180000};

// Spaces and tabs only: a line break stays part of the query.
QString kanbanSearchTrimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The list a query reply carries; a transport failure, an error status (whose body is never
// read as results) or a body that does not decode is logged as `operation` and gives nothing.
template <typename List>
std::optional<List> kanbanQueryReplyList(const BackendReply& reply, const char* operation)
{
    QString failure = reply.error.value_or(QStringLiteral("no reply"));
    std::optional<List> list;
    if (reply.isSuccess())
        list = List::fromJsonBytes(reply.data.value_or(QByteArray()), &failure);
    else if (reply.status)
        failure = QStringLiteral("HTTP %1").arg(*reply.status);
    if (!list)
        qCCritical(kanbanLogger, "%s failed: %s", operation, qUtf8Printable(failure));
    return list;
}

} // namespace

QCoro::Task<> KanbanViewModel::search(CancelToken token)
{
    const QString query = kanbanSearchTrimmed(m_searchQuery);
    const std::optional<QUrl> base = requestBaseURL();
    const std::optional<QUrl> path = base ? appendingPathAndQuery(*base, {QStringLiteral("kanban"), QStringLiteral("tasks"), QStringLiteral("search")}, {})
                                          : std::nullopt;
    if (query.isEmpty() || !path) {
        setSearchResults({});
        co_return;
    }
    QueryItems items{{QStringLiteral("q"), query}, {QStringLiteral("limit"), QStringLiteral("20")},
                     {QStringLiteral("semantic"), QStringLiteral("true")}};
    const QString tenant = tenantSetting();
    if (!tenant.isEmpty())
        items.append({QStringLiteral("tenant"), tenant});
    const QUrl url = withQueryItems(*path, items);
    QCoro::Task<BackendReply> pending = send(token, url, "GET", std::nullopt, kKanbanQueryTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    const std::optional<KanbanTaskList> list = kanbanQueryReplyList<KanbanTaskList>(reply, "search");
    if (!list) {
        setSearchResults({});
        co_return;
    }
    setSearchResults(list->tasks);
}

QCoro::Task<> KanbanViewModel::loadRuns(CancelToken token, QString taskID, bool force)
{
    if (!force && m_runsByTask.contains(taskID))
        co_return;
    std::optional<QUrl> url = backendURLForID(QStringLiteral("kanban/tasks"), taskID, requestBaseURL());
    if (!url)
        co_return;
    url = withQueryItems(appendingPathSegment(*url, QStringLiteral("runs")),
                         {{QStringLiteral("limit"), QString::number(kRunsPageSize)}});
    QCoro::Task<BackendReply> pending = send(token, *url, "GET", std::nullopt, kKanbanQueryTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    std::optional<KanbanRunList> list = kanbanQueryReplyList<KanbanRunList>(reply, "loadRuns");
    if (!list) {
        co_return;
    }
    // A backend that sends every run anyway is held to the newest page too.
    const qint64 total = qMax<qint64>(list->runs.size(), list->total.value_or(0));
    if (list->runs.size() > kRunsPageSize)
        list->runs.resize(kRunsPageSize);
    m_runsByTask.insert(taskID, std::move(list->runs));
    m_runsTotal.insert(taskID, total);
    emit runsChanged();
}

qint64 KanbanViewModel::runsTotal(const QString& taskID) const
{
    const auto runs = m_runsByTask.constFind(taskID);
    if (runs == m_runsByTask.cend())
        return 0;
    return qMax<qint64>(runs->size(), m_runsTotal.value(taskID));
}

void KanbanViewModel::cancelRunsReload(const QString& taskID)
{
    m_runsReloadTasks.erase(taskID);
}

QCoro::Task<> KanbanViewModel::loadSimilarTasks(CancelToken token, QString taskID)
{
    std::optional<QUrl> url = backendURLForID(QStringLiteral("kanban/tasks"), taskID, requestBaseURL());
    if (!url)
        co_return;
    QueryItems items{{QStringLiteral("limit"), QStringLiteral("5")}};
    const QString tenant = tenantSetting();
    if (!tenant.isEmpty())
        items.append({QStringLiteral("tenant"), tenant});
    url = withQueryItems(appendingPathSegment(*url, QStringLiteral("similar")), items);
    QCoro::Task<BackendReply> pending = send(token, *url, "GET", std::nullopt, kKanbanQueryTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    const std::optional<KanbanTaskList> list = kanbanQueryReplyList<KanbanTaskList>(reply, "loadSimilarTasks");
    if (!list) {
        co_return;
    }
    m_similarTasks.insert(taskID, list->tasks);
    emit similarTasksChanged();
}

QCoro::Task<std::optional<KanbanTask>> KanbanViewModel::createTask(CancelToken token, QString title, QString body,
                                                                   QString assignee, qint64 priority, QStringList tags,
                                                                   QStringList parentIDs, QString specifierProfile)
{
    const std::optional<QUrl> base = requestBaseURL();
    const std::optional<QUrl> url = base ? appendingPathAndQuery(*base, {QStringLiteral("kanban"), QStringLiteral("tasks")}, {})
                                         : std::nullopt;
    if (!url)
        co_return std::nullopt;
    QJsonObject payload{
        {"title", title},
        {"body", body},
        {"assignee", assignee},
        {"priority", QJsonValue(priority)},
        {"tags", QJsonArray::fromStringList(tags)},
    };
    if (!parentIDs.isEmpty())
        payload.insert(QStringLiteral("parent_ids"), QJsonArray::fromStringList(parentIDs));
    if (!specifierProfile.isEmpty())
        payload.insert(QStringLiteral("specifier_profile"), specifierProfile);
    QCoro::Task<BackendReply> pending = send(token, *url, "POST", payload, kKanbanQueryTimeout);
    const BackendReply reply = co_await token.task(std::move(pending));
    if (!reply.status) {
        const QString failure = reply.error.value_or(QStringLiteral("no reply"));
        qCCritical(kanbanLogger, "createTask failed: %s", qUtf8Printable(failure));
        setLastError(QStringLiteral("create: ") + failure);
        co_return std::nullopt;
    }
    if (!reply.isSuccess()) {
        const QString text = decodeStrictUtf8(reply.data.value_or(QByteArray())).value_or(QString());
        qCCritical(kanbanLogger, "createTask HTTP %d: %s", *reply.status, qUtf8Printable(text));
        setLastError(QStringLiteral("create: server returned %1").arg(*reply.status));
        co_return std::nullopt;
    }
    QString failure;
    const std::optional<KanbanTask> task = KanbanTask::fromJsonBytes(reply.data.value_or(QByteArray()), &failure);
    if (!task) {
        qCCritical(kanbanLogger, "createTask failed: %s", qUtf8Printable(failure));
        setLastError(QStringLiteral("create: ") + failure);
        co_return std::nullopt;
    }
    QCoro::Task<> reload = hydrate(token);
    co_await token.task(std::move(reload));
    const KanbanTask created = *task;
    co_return created;
}
