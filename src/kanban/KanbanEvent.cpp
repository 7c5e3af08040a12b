#include "kanban/KanbanEvent.h"

#include "kanban/KanbanRecordReader.h"
#include "platform/HashCombiner.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::optional<KanbanEvent> KanbanEvent::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("expected an event object");
        return std::nullopt;
    }
    KanbanRecordReader reader(value.toObject());
    KanbanEvent event;
    event.type = reader.text(QStringLiteral("type"), QStringLiteral("kanban_event"));
    event.kanbanEvent = reader.text(QStringLiteral("kanban_event"));
    event.taskID = reader.text(QStringLiteral("task_id"));
    event.fromStatus = reader.text(QStringLiteral("from_status"));
    event.toStatus = reader.text(QStringLiteral("to_status"));
    event.assignee = reader.text(QStringLiteral("assignee"));
    event.assigneeDisplay = reader.text(QStringLiteral("assignee_display"));
    event.tenant = reader.text(QStringLiteral("tenant"), QStringLiteral("default"));
    event.runID = reader.optionalText(QStringLiteral("run_id"));
    event.attempt = reader.optionalInteger(QStringLiteral("attempt"));
    event.outcome = reader.optionalText(QStringLiteral("outcome"));
    event.failureCount = reader.optionalInteger(QStringLiteral("failure_count"));
    event.originThreadID = reader.optionalText(QStringLiteral("origin_thread_id"));
    event.progressNote = reader.optionalText(QStringLiteral("progress_note"));
    event.progressIndex = reader.optionalInteger(QStringLiteral("progress_index"));
    if (reader.failed()) {
        if (error)
            *error = reader.errorText();
        return std::nullopt;
    }
    return event;
}

std::optional<KanbanEvent> KanbanEvent::fromJsonBytes(const QByteArray& data, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("expected an event object");
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

QJsonObject KanbanEvent::toJson() const
{
    QJsonObject object{
        {"type", type},
        {"kanban_event", kanbanEvent},
        {"task_id", taskID},
        {"from_status", fromStatus},
        {"to_status", toStatus},
        {"assignee", assignee},
        {"assignee_display", assigneeDisplay},
        {"tenant", tenant},
    };
    if (runID)
        object.insert(QStringLiteral("run_id"), *runID);
    if (attempt)
        object.insert(QStringLiteral("attempt"), QJsonValue(*attempt));
    if (outcome)
        object.insert(QStringLiteral("outcome"), *outcome);
    if (failureCount)
        object.insert(QStringLiteral("failure_count"), QJsonValue(*failureCount));
    if (originThreadID)
        object.insert(QStringLiteral("origin_thread_id"), *originThreadID);
    if (progressNote)
        object.insert(QStringLiteral("progress_note"), *progressNote);
    if (progressIndex)
        object.insert(QStringLiteral("progress_index"), QJsonValue(*progressIndex));
    return object;
}

size_t qHash(const KanbanEvent& event, size_t seed)
{
    return HashCombiner(seed)
        .add(event.type).add(event.kanbanEvent).add(event.taskID).add(event.fromStatus).add(event.toStatus)
        .add(event.assignee).add(event.assigneeDisplay).add(event.tenant).add(event.runID).add(event.attempt)
        .add(event.outcome).add(event.failureCount).add(event.originThreadID).add(event.progressNote)
        .add(event.progressIndex).value();
}
