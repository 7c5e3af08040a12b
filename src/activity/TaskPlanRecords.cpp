#include "activity/TaskPlanRecords.h"

#include "activity/ShortRelativeTime.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace {

// Reads an optional string member strictly, noting the key when its type is wrong.
bool readTaskPlanOptionalString(const QJsonObject& object, const QString& key, std::optional<QString>& out, QString* why)
{
    if (readOptionalStringMember(object, key, out))
        return true;
    if (why)
        *why = QStringLiteral("\"%1\" is not a string").arg(key);
    return false;
}

std::optional<QString> readTaskPlanRequiredString(const QJsonObject& object, const QString& key, QString* why)
{
    std::optional<QString> value = requiredStringMember(object, key);
    if (!value && why) {
        const QJsonValue raw = object.value(key);
        *why = raw.isUndefined() || raw.isNull() ? QStringLiteral("\"%1\" is missing").arg(key)
                                                 : QStringLiteral("\"%1\" is not a string").arg(key);
    }
    return value;
}

QString taskPlanDecodingFailure(const QString& why)
{
    return QStringLiteral("The task plan could not be read: %1.").arg(why);
}

} // namespace

QString TaskPlanStepStatuses::wireValue(TaskPlanStepStatus status)
{
    switch (status) {
    case TaskPlanStepStatus::pending: return QStringLiteral("pending");
    case TaskPlanStepStatus::inProgress: return QStringLiteral("in_progress");
    case TaskPlanStepStatus::done: return QStringLiteral("done");
    case TaskPlanStepStatus::skipped: return QStringLiteral("skipped");
    case TaskPlanStepStatus::blocked: return QStringLiteral("blocked");
    }
    return QStringLiteral("pending");
}

QString TaskPlanStepStatuses::spokenWord(TaskPlanStepStatus status)
{
    return status == TaskPlanStepStatus::inProgress ? QStringLiteral("in progress") : wireValue(status);
}

TaskPlanStepStatus TaskPlanStep::effectiveStatus() const
{
    const QString word = status.value_or(QStringLiteral("pending")).toLower();
    for (TaskPlanStepStatus candidate : {TaskPlanStepStatus::pending, TaskPlanStepStatus::inProgress, TaskPlanStepStatus::done,
                                         TaskPlanStepStatus::skipped, TaskPlanStepStatus::blocked}) {
        if (word == TaskPlanStepStatuses::wireValue(candidate))
            return candidate;
    }
    return TaskPlanStepStatus::pending;
}

std::optional<TaskPlanStep> TaskPlanStep::fromJson(const QJsonObject& object, QString* why)
{
    TaskPlanStep step;
    const std::optional<QString> id = readTaskPlanRequiredString(object, QStringLiteral("id"), why);
    if (!id)
        return std::nullopt;
    const std::optional<QString> text = readTaskPlanRequiredString(object, QStringLiteral("text"), why);
    if (!text)
        return std::nullopt;
    step.id = *id;
    step.text = *text;
    if (!readTaskPlanOptionalString(object, QStringLiteral("status"), step.status, why)
        || !readTaskPlanOptionalString(object, QStringLiteral("note"), step.note, why))
        return std::nullopt;
    return step;
}

std::optional<TaskPlanPayload> TaskPlanPayload::fromJson(const QJsonObject& object, QString* why)
{
    TaskPlanPayload payload;
    if (!readOptionalInt64Member(object, QStringLiteral("version"), payload.version)) {
        if (why)
            *why = QStringLiteral("\"version\" is not an integer");
        return std::nullopt;
    }
    if (!readTaskPlanOptionalString(object, QStringLiteral("title"), payload.title, why))
        return std::nullopt;
    const QJsonValue steps = object.value(QStringLiteral("steps"));
    if (!steps.isArray()) {
        if (why)
            *why = steps.isUndefined() || steps.isNull() ? QStringLiteral("\"steps\" is missing")
                                                         : QStringLiteral("\"steps\" is not a list");
        return std::nullopt;
    }
    const QJsonArray array = steps.toArray();
    payload.steps.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject()) {
            if (why)
                *why = QStringLiteral("a step is not an object");
            return std::nullopt;
        }
        std::optional<TaskPlanStep> step = TaskPlanStep::fromJson(value.toObject(), why);
        if (!step)
            return std::nullopt;
        payload.steps.append(std::move(*step));
    }
    return payload;
}

std::variant<TaskPlanResponse, QString> TaskPlanResponse::decode(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return taskPlanDecodingFailure(QStringLiteral("the reply is not valid JSON"));
    if (!document.isObject())
        return taskPlanDecodingFailure(QStringLiteral("the reply is not an object"));
    const QJsonObject object = document.object();
    QString why;
    TaskPlanResponse response;
    const std::optional<QString> threadID = readTaskPlanRequiredString(object, QStringLiteral("thread_id"), &why);
    if (!threadID)
        return taskPlanDecodingFailure(why);
    response.threadID = *threadID;
    const QJsonValue plan = object.value(QStringLiteral("plan"));
    if (!plan.isUndefined() && !plan.isNull()) {
        if (!plan.isObject())
            return taskPlanDecodingFailure(QStringLiteral("\"plan\" is not an object"));
        response.plan = TaskPlanPayload::fromJson(plan.toObject(), &why);
        if (!response.plan)
            return taskPlanDecodingFailure(why);
    }
    if (!readTaskPlanOptionalString(object, QStringLiteral("updated_at"), response.updatedAt, &why)
        || !readTaskPlanOptionalString(object, QStringLiteral("stale_hint"), response.staleHint, &why))
        return taskPlanDecodingFailure(why);
    return response;
}

std::optional<QDateTime> parseTaskPlanTimestamp(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?(?:Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<QString> taskPlanRelativeUpdatedText(const std::optional<QString>& text, const QDateTime& now)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> date = parseTaskPlanTimestamp(trimmed);
    if (!date)
        return std::nullopt;
    return shortRelativeTime(*date, now);
}

MotionAnimation taskPlanMotionAnimation(bool reduceMotion, const QString& rawMotionPreference)
{
    if (reduceMotion || rawMotionPreference == QLatin1String("calm"))
        return reducedMotionFallbackAnimation();
    if (rawMotionPreference == QLatin1String("vivid"))
        return MotionSpring::snappyVivid();
    return MotionSpring::snappy();
}
