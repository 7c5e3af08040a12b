#pragma once

#include "kanban/KanbanJSONValue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// One attempt of an agent worker at a task.
struct KanbanRun
{
    QString id;
    QString taskID;
    qint64 attempt = 0;
    QString outcome;
    QString assignee;
    QString assigneeDisplay;
    QString handleID;
    QString claimToken;
    QString summary;
    KanbanJSONObject metadata;
    QString error;
    QString typedReason;
    QString typedReasonLabel;
    QString nextAction;
    QString tailExcerpt;
    QString handoffSource;
    bool harnessSynthesized = false;
    QString startedAt;
    QString endedAt;

    static std::optional<KanbanRun> fromJson(const QJsonValue& value, QString* error = nullptr);
    QJsonObject toJson() const;

    QString reasonLabel() const;
    QString blockersText() const;
    std::optional<QString> webActRunDirectory() const;
    bool isFailureOutcome() const;

    friend bool operator==(const KanbanRun& a, const KanbanRun& b);
};

size_t qHash(const KanbanRun& run, size_t seed = 0);

// The runs reply: {"runs": [...]}, with "total" when the backend sent a page of a longer list.
struct KanbanRunList
{
    QList<KanbanRun> runs;
    // How many runs the task has in all; absent when the reply does not say.
    std::optional<qint64> total;

    static std::optional<KanbanRunList> fromJsonBytes(const QByteArray& body, QString* error = nullptr);
    QJsonObject toJson() const;
};
