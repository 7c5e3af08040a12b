#pragma once

#include "kanban/KanbanJSONValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// The drag type of a task on the board (its JSON form).
inline constexpr char kKanbanTaskMimeType[] = "application/x-kavo-kanban-task+json";

// One task of the agent's task board, as the backend writes it. Absent or null keys take
// defaults; a present key of another JSON type fails the whole record.
struct KanbanTask
{
    QString id;
    QString title;
    QString body;
    QString status = QStringLiteral("todo");
    QString assignee = QStringLiteral("general");
    QString assigneeDisplay;
    QString tenant = QStringLiteral("default");
    qint64 priority = 3;
    std::optional<QString> parentID;
    QStringList parentIDs;
    QString originThreadID;
    QStringList tags;
    KanbanJSONObject metadata;
    qint64 failureCount = 0;
    qint64 lastAttempt = 0;
    QString claimHandle;
    QString claimExpiresAt;
    QString deadlineAt;
    QString nextEligibleAt;
    QString createdAt;
    QString updatedAt;
    QString completedAt;
    std::optional<double> searchScore;
    std::optional<QString> searchSource;

    // The record, or nothing with a description naming the key at fault in `error`.
    static std::optional<KanbanTask> fromJson(const QJsonValue& value, QString* error = nullptr);
    static std::optional<KanbanTask> fromJsonBytes(const QByteArray& body, QString* error = nullptr);
    QJsonObject toJson() const;

    // A copy through the JSON form with another status and, when given, another assignee.
    KanbanTask withStatus(const QString& newStatus, const QString& newAssignee, const QString& newAssigneeDisplay) const;
    // A stand-in card for a task the board learnt of from an event.
    static std::optional<KanbanTask> placeholder(const QString& id, const QString& title, const QString& status,
                                                 const QString& assignee, const QString& assigneeDisplay,
                                                 const QString& originThreadID, const QJsonObject& metadata);

    bool isWaitingForRetry(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    std::optional<QString> retryCountdownText(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    std::optional<QString> specifierProfile() const;
    std::optional<QString> deliverableType() const;
    std::optional<QString> coordinatorBatchID() const;
    std::optional<QString> councilBatchID() const;
    QStringList allParentIDs() const;

    friend bool operator==(const KanbanTask& a, const KanbanTask& b);
};

size_t qHash(const KanbanTask& task, size_t seed = 0);

// The reply envelope of the snapshot, search and similar tasks: {"tasks": [...]}.
struct KanbanTaskList
{
    QList<KanbanTask> tasks;

    static std::optional<KanbanTaskList> fromJsonBytes(const QByteArray& body, QString* error = nullptr);
    static std::optional<KanbanTaskList> fromJson(const QJsonValue& value, QString* error = nullptr);
    QJsonObject toJson() const;
};

// A retry or deadline time in the internet date-time form, with or without fractional seconds.
std::optional<QDateTime> parseKanbanTimestamp(const QString& text);

// "in 2 hours" / "2 hours ago": English relative time, rounded to the nearest unit.
QString kanbanRelativeTimeText(const QDateTime& target, const QDateTime& now);
