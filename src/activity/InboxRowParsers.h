#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"

#include <QJsonObject>

#include <optional>

// The one place that reads the backend's inbox rows. A value of the wrong JSON type counts as
// missing; a row without a string "id" (or without its title where a parser needs one) gives
// nothing and is skipped by the caller.

// A proactive entry ("content" of at least one character required).
std::optional<ProactiveInboxItem> parseProactiveEntry(const QJsonObject& row);
// An unfiled capture of the inbox: dropped when its trimmed title is empty.
std::optional<ProactiveInboxItem> parseInboxCapture(const QJsonObject& row);
// A capture of a project workspace page: an empty title becomes "Untitled".
std::optional<ProactiveInboxItem> parseWorkspaceCapture(const QJsonObject& row);
// A capture of the archived or deleted lists or returned by a capture operation; also reads "deleted_at".
std::optional<ProactiveInboxItem> parseCaptureRow(const QJsonObject& row);
// A suggested action card ("title" required after trimming).
std::optional<ProactiveInboxItem> parseActionCard(const QJsonObject& row);
// A connection of a project workspace ("summary" required after trimming).
std::optional<ProactiveInboxItem> parseConnection(const QJsonObject& row);
// A capture project (trimmed "name" required).
std::optional<CaptureProject> parseCaptureProject(const QJsonObject& row);

// The objects of `array` through `parse`, in order, skipping what gives nothing.
template<typename Record, typename Parse>
QList<Record> parseInboxRows(const QJsonValue& array, Parse parse)
{
    QList<Record> records;
    for (const QJsonValue& element : array.toArray()) {
        if (!element.isObject())
            continue;
        if (std::optional<Record> record = parse(element.toObject()))
            records.append(std::move(*record));
    }
    return records;
}
