#include "kanban/KanbanTask.h"

#include "activity/SubagentTracker.h"
#include "kanban/KanbanRecordReader.h"
#include "platform/HashCombiner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace {

std::optional<QString> nonEmptyMetadataText(const QJsonObject& metadata, const QString& key)
{
    const QJsonValue value = metadata.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

QString kanbanUnitText(qint64 amount, const char* unit)
{
    return QStringLiteral("%1 %2%3").arg(amount).arg(QLatin1String(unit)).arg(amount == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

std::optional<KanbanTask> KanbanTask::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("expected a task object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    KanbanRecordReader reader(object);
    KanbanTask task;
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString())
        reader.failMissing(QStringLiteral("id"));
    task.id = id.toString();
    task.title = reader.text(QStringLiteral("title"));
    task.body = reader.text(QStringLiteral("body"));
    task.status = reader.text(QStringLiteral("status"), QStringLiteral("todo"));
    task.assignee = reader.text(QStringLiteral("assignee"), QStringLiteral("general"));
    task.assigneeDisplay = reader.text(QStringLiteral("assignee_display"));
    task.tenant = reader.text(QStringLiteral("tenant"), QStringLiteral("default"));
    task.priority = reader.integer(QStringLiteral("priority"), 3);
    const std::optional<QString> parent = reader.optionalText(QStringLiteral("parent_id"));
    if (parent && !parent->isEmpty())
        task.parentID = parent;
    task.parentIDs = reader.textList(QStringLiteral("parent_ids"));
    task.originThreadID = reader.text(QStringLiteral("origin_thread_id"));
    task.tags = reader.textList(QStringLiteral("tags"));
    task.metadata = reader.object(QStringLiteral("metadata"));
    task.failureCount = reader.integer(QStringLiteral("failure_count"), 0);
    task.lastAttempt = reader.integer(QStringLiteral("last_attempt"), 0);
    task.claimHandle = reader.text(QStringLiteral("claim_handle"));
    task.claimExpiresAt = reader.text(QStringLiteral("claim_expires_at"));
    task.deadlineAt = reader.text(QStringLiteral("deadline_at"));
    task.nextEligibleAt = reader.text(QStringLiteral("next_eligible_at"));
    task.createdAt = reader.text(QStringLiteral("created_at"));
    task.updatedAt = reader.text(QStringLiteral("updated_at"));
    task.completedAt = reader.text(QStringLiteral("completed_at"));
    task.searchScore = reader.optionalNumber(QStringLiteral("_search_score"));
    task.searchSource = reader.optionalText(QStringLiteral("_source"));
    if (reader.failed()) {
        if (error)
            *error = reader.errorText();
        return std::nullopt;
    }
    return task;
}

std::optional<KanbanTask> KanbanTask::fromJsonBytes(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    return fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()), error);
}

QJsonObject KanbanTask::toJson() const
{
    QJsonObject object{
        {"id", id},
        {"title", title},
        {"body", body},
        {"status", status},
        {"assignee", assignee},
        {"assignee_display", assigneeDisplay},
        {"tenant", tenant},
        {"priority", QJsonValue(priority)},
        {"parent_ids", QJsonArray::fromStringList(parentIDs)},
        {"origin_thread_id", originThreadID},
        {"tags", QJsonArray::fromStringList(tags)},
        {"metadata", metadata},
        {"failure_count", QJsonValue(failureCount)},
        {"last_attempt", QJsonValue(lastAttempt)},
        {"claim_handle", claimHandle},
        {"claim_expires_at", claimExpiresAt},
        {"deadline_at", deadlineAt},
        {"next_eligible_at", nextEligibleAt},
        {"created_at", createdAt},
        {"updated_at", updatedAt},
        {"completed_at", completedAt},
    };
    if (parentID)
        object.insert(QStringLiteral("parent_id"), *parentID);
    if (searchScore)
        object.insert(QStringLiteral("_search_score"), *searchScore);
    if (searchSource)
        object.insert(QStringLiteral("_source"), *searchSource);
    return object;
}

KanbanTask KanbanTask::withStatus(const QString& newStatus, const QString& newAssignee, const QString& newAssigneeDisplay) const
{
    const QString assigneeValue = newAssignee.isEmpty() ? assignee : newAssignee;
    QString display = newAssigneeDisplay.trimmed();
    if (display.isEmpty())
        display = assigneeValue == assignee ? assigneeDisplay : SubagentTracker::displayName(assigneeValue, QString());
    KanbanTask copy = *this;
    copy.status = newStatus;
    copy.assignee = assigneeValue;
    copy.assigneeDisplay = display;
    copy.searchScore.reset();
    copy.searchSource.reset();
    return copy;
}

std::optional<KanbanTask> KanbanTask::placeholder(const QString& id, const QString& title, const QString& status,
                                                  const QString& assignee, const QString& assigneeDisplay,
                                                  const QString& originThreadID, const QJsonObject& metadata)
{
    QJsonObject object{
        {"id", id},
        {"title", title},
        {"body", QString()},
        {"status", status},
        {"assignee", assignee},
        {"assignee_display", assigneeDisplay},
        {"tenant", QStringLiteral("default")},
        {"priority", 3},
        {"parent_id", QString()},
        {"parent_ids", QJsonArray()},
        {"origin_thread_id", originThreadID},
        {"tags", QJsonArray()},
        {"metadata", metadata},
        {"failure_count", 0},
        {"last_attempt", 0},
        {"claim_handle", QString()},
        {"claim_expires_at", QString()},
        {"deadline_at", QString()},
        {"next_eligible_at", QString()},
        {"created_at", QString()},
        {"updated_at", QString()},
        {"completed_at", QString()},
    };
    std::optional<KanbanTask> task = fromJson(object);
    if (!task) {
        object.insert(QStringLiteral("metadata"), QJsonObject());
        task = fromJson(object);
    }
    return task;
}

std::optional<QDateTime> parseKanbanTimestamp(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString kanbanRelativeTimeText(const QDateTime& target, const QDateTime& now)
{
    const double seconds = double(now.msecsTo(target)) / 1000.0;
    const double magnitude = std::fabs(seconds);
    QString amount;
    if (std::llround(magnitude) < 60)
        amount = kanbanUnitText(std::llround(magnitude), "second");
    else if (std::llround(magnitude / 60.0) < 60)
        amount = kanbanUnitText(std::llround(magnitude / 60.0), "minute");
    else if (std::llround(magnitude / 3600.0) < 24)
        amount = kanbanUnitText(std::llround(magnitude / 3600.0), "hour");
    else
        amount = kanbanUnitText(std::llround(magnitude / 86400.0), "day");
    return seconds >= 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

bool KanbanTask::isWaitingForRetry(const QDateTime& now) const
{
    if (status != QLatin1String("ready") || nextEligibleAt.isEmpty())
        return false;
    const std::optional<QDateTime> eligible = parseKanbanTimestamp(nextEligibleAt);
    return eligible && *eligible > now;
}

std::optional<QString> KanbanTask::retryCountdownText(const QDateTime& now) const
{
    if (!isWaitingForRetry(now))
        return std::nullopt;
    const std::optional<QDateTime> eligible = parseKanbanTimestamp(nextEligibleAt);
    if (!eligible)
        return std::nullopt;
    const QString relative = kanbanRelativeTimeText(*eligible, now);
    if (relative.startsWith(QLatin1String("in ")))
        return QStringLiteral("Retry ") + relative;
    return QStringLiteral("Retry after ") + relative;
}

std::optional<QString> KanbanTask::specifierProfile() const
{
    return nonEmptyMetadataText(metadata, QStringLiteral("specifier_profile"));
}

std::optional<QString> KanbanTask::deliverableType() const
{
    return nonEmptyMetadataText(metadata, QStringLiteral("deliverable_type"));
}

std::optional<QString> KanbanTask::coordinatorBatchID() const
{
    return nonEmptyMetadataText(metadata, QStringLiteral("coordinator_batch_id"));
}

std::optional<QString> KanbanTask::councilBatchID() const
{
    return nonEmptyMetadataText(metadata, QStringLiteral("council_batch_id"));
}

QStringList KanbanTask::allParentIDs() const
{
    if (!parentIDs.isEmpty())
        return parentIDs;
    if (parentID && !parentID->isEmpty())
        return {*parentID};
    return {};
}

bool operator==(const KanbanTask& a, const KanbanTask& b)
{
    return a.id == b.id && a.title == b.title && a.body == b.body && a.status == b.status && a.assignee == b.assignee
        && a.assigneeDisplay == b.assigneeDisplay && a.tenant == b.tenant && a.priority == b.priority
        && a.parentID == b.parentID && a.parentIDs == b.parentIDs && a.originThreadID == b.originThreadID
        && a.tags == b.tags && KanbanJSONValue::equalObjects(a.metadata, b.metadata) && a.failureCount == b.failureCount
        && a.lastAttempt == b.lastAttempt && a.claimHandle == b.claimHandle && a.claimExpiresAt == b.claimExpiresAt
        && a.deadlineAt == b.deadlineAt && a.nextEligibleAt == b.nextEligibleAt && a.createdAt == b.createdAt
        && a.updatedAt == b.updatedAt && a.completedAt == b.completedAt && a.searchScore == b.searchScore
        && a.searchSource == b.searchSource;
}

size_t qHash(const KanbanTask& task, size_t seed)
{
    HashCombiner hash(seed);
    hash.add(task.id).add(task.title).add(task.body).add(task.status).add(task.assignee).add(task.assigneeDisplay)
        .add(task.tenant).add(task.priority).add(task.parentID).add(task.parentIDs).add(task.originThreadID).add(task.tags);
    return HashCombiner(KanbanJSONValue::hashObject(task.metadata, hash.value()))
        .add(task.failureCount).add(task.lastAttempt).add(task.claimHandle).add(task.claimExpiresAt).add(task.deadlineAt)
        .add(task.nextEligibleAt).add(task.createdAt).add(task.updatedAt).add(task.completedAt).add(task.searchScore)
        .add(task.searchSource).value();
}

std::optional<KanbanTaskList> KanbanTaskList::fromJson(const QJsonValue& value, QString* error)
{
    const QJsonValue tasks = value.isObject() ? value.toObject().value(QStringLiteral("tasks")) : QJsonValue();
    if (!tasks.isArray()) {
        if (error)
            *error = QStringLiteral("missing key \"tasks\"");
        return std::nullopt;
    }
    const QJsonArray array = tasks.toArray();
    KanbanTaskList list;
    list.tasks.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<KanbanTask> task = KanbanTask::fromJson(element, error);
        if (!task)
            return std::nullopt;
        list.tasks.append(std::move(*task));
    }
    return list;
}

std::optional<KanbanTaskList> KanbanTaskList::fromJsonBytes(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    return fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), error);
}

QJsonObject KanbanTaskList::toJson() const
{
    QJsonArray array;
    for (const KanbanTask& task : tasks)
        array.append(task.toJson());
    return QJsonObject{{"tasks", array}};
}
