#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>

// One event of the kanban stream: about one task, or board-wide ("bulk_cleared",
// "resync_required"). Any object reads; only a member of the wrong JSON type fails it.
struct KanbanEvent
{
    QString type = QStringLiteral("kanban_event");
    QString kanbanEvent;
    QString taskID;
    QString fromStatus;
    QString toStatus;
    QString assignee;
    QString assigneeDisplay;
    QString tenant = QStringLiteral("default");
    std::optional<QString> runID;
    std::optional<qint64> attempt;
    std::optional<QString> outcome;
    std::optional<qint64> failureCount;
    std::optional<QString> originThreadID;
    std::optional<QString> progressNote;
    std::optional<qint64> progressIndex;

    static std::optional<KanbanEvent> fromJson(const QJsonValue& value, QString* error = nullptr);
    static std::optional<KanbanEvent> fromJsonBytes(const QByteArray& data, QString* error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const KanbanEvent& a, const KanbanEvent& b) = default;
};

size_t qHash(const KanbanEvent& event, size_t seed = 0);
