#include "activity/ActivityViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "text/ActivityRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>

QString ActivityViewModel::exportJSON(const QList<ActivityItem>& items) const
{
    QJsonArray records;
    for (const ActivityItem& item : items)
        records.append(item.exportRecord());
    // QJsonObject keeps its keys sorted, so every object is written in ascending key order.
    const QJsonObject document{
        {QStringLiteral("schema"), QString::fromLatin1(exportSchema)},
        {QStringLiteral("generated_at_ms"), QJsonValue(m_clock())},
        {QStringLiteral("session_scoped"), true},
        {QStringLiteral("items"), records},
    };
    const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
    if (bytes.isEmpty())
        return QStringLiteral("{\"error\":\"export_failed\"}");
    return QString::fromUtf8(bytes).trimmed();
}

QString ActivityViewModel::digestText(const QList<ActivityItem>& items)
{
    QList<ActivityItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), digestOrderBefore);
    // QMap orders the run keys by plain string comparison; "uncorrelated" sorts among them.
    QMap<QString, QList<const ActivityItem*>> groups;
    for (const ActivityItem& item : sorted)
        groups[item.runID.isEmpty() ? QStringLiteral("uncorrelated") : item.runID].append(&item);
    QStringList lines{QStringLiteral("Activity digest (session only)")};
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        lines << QString();
        lines << QStringLiteral("Run %1 (%2 events)").arg(it.key()).arg(it.value().size());
        for (const ActivityItem* item : it.value())
            lines << QStringLiteral("- [") + item->source + QStringLiteral("] ") + item->state + QStringLiteral(": ")
                         + redactActivityText(item->summary);
    }
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> ActivityViewModel::retryScheduledJob(CancelToken token, ActivityItem item, BackendEndpointRef backend)
{
    std::optional<QUrl> baseURL;
    if (backend)
        baseURL = baseURLOf(backend);
    if (!baseURL)
        co_return QStringLiteral("Backend is not ready.");
    const QString source = item.source.toLower();
    if (source != QLatin1String("scheduled_job") && source != QLatin1String("scheduled_jobs")
        && source != QLatin1String("scheduler"))
        co_return QStringLiteral("Retry is not supported for ") + item.source + QStringLiteral(" events.");
    if (item.jobID.isEmpty())
        co_return QStringLiteral("This event has no job_id to retry.");
    const QString authToken = endpointAuthToken(backend);
    const QString path = QStringLiteral("scheduled_jobs/") + pathIDOrInvalid(item.jobID) + QStringLiteral("/run");
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, *baseURL, authToken, path, {}, "POST", std::nullopt, false);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        co_return QStringLiteral("Retry failed: ") + reply.error.value_or(QStringLiteral("no reply"));
    if (reply.isSuccess())
        co_return QStringLiteral("Retry scheduled.");
    if (*reply.status == 404)
        co_return QStringLiteral("Retry endpoint not found (job may have been deleted).");
    co_return QStringLiteral("Backend returned HTTP ") + QString::number(*reply.status) + QStringLiteral(".");
}
