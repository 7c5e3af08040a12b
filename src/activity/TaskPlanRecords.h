#pragma once

#include "design/MotionAnimation.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The task plan of a conversation as the backend's "task_plan" route sends it. Decoding is
// strict: a required key that is missing or null, or a listed key of another JSON type, fails
// the whole reply; keys not listed are ignored.

enum class TaskPlanStepStatus { pending, inProgress, done, skipped, blocked };

namespace TaskPlanStepStatuses {
// "pending", "in_progress", "done", "skipped", "blocked".
QString wireValue(TaskPlanStepStatus status);
// What assistive technology reads: "pending", "in progress", "done", "skipped", "blocked".
QString spokenWord(TaskPlanStepStatus status);
} // namespace TaskPlanStepStatuses

struct TaskPlanStep
{
    QString id;
    QString text;
    std::optional<QString> status; // as sent; read through effectiveStatus()
    std::optional<QString> note;

    // The status lower-cased and matched exactly against the five wire values; absent or
    // unknown counts as pending.
    TaskPlanStepStatus effectiveStatus() const;

    // Nothing when a required key is missing or a key has the wrong type; `why` says which.
    static std::optional<TaskPlanStep> fromJson(const QJsonObject& object, QString* why = nullptr);

    bool operator==(const TaskPlanStep&) const = default;
};

struct TaskPlanPayload
{
    std::optional<qint64> version;
    std::optional<QString> title;
    QList<TaskPlanStep> steps; // in the order sent, never sorted or de-duplicated

    static std::optional<TaskPlanPayload> fromJson(const QJsonObject& object, QString* why = nullptr);

    bool operator==(const TaskPlanPayload&) const = default;
};

struct TaskPlanResponse
{
    QString threadID;
    std::optional<TaskPlanPayload> plan;
    std::optional<QString> updatedAt;
    std::optional<QString> staleHint;

    // The decoded reply, or the description of why the body could not be read.
    static std::variant<TaskPlanResponse, QString> decode(const QByteArray& body);
};

// An RFC 3339 internet date-time ("2026-01-02T03:04:05Z", "…05.250+02:00"): checked against
// that form before it is read; nothing for anything else.
std::optional<QDateTime> parseTaskPlanTimestamp(const QString& text);

// The relative phrase of an "updated_at" text; nothing when it is absent, blank or not RFC 3339.
std::optional<QString> taskPlanRelativeUpdatedText(const std::optional<QString>& text,
                                                   const QDateTime& now = QDateTime::currentDateTimeUtc());

// The animation of plan changes: linear 0.08 s under reduce motion or the "calm" level, the
// vivid snappy spring for "vivid", else the snappy spring (0.22 s, damping 0.8).
MotionAnimation taskPlanMotionAnimation(bool reduceMotion, const QString& rawMotionPreference);
