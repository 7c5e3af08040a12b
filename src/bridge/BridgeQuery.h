#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The bridge's query rules: the query splits at "&" into non-empty pieces, each at its first
// "="; only pieces with a non-empty name and a non-empty value count, in their order.
namespace BridgeQuery {

QList<QPair<QString, QString>> pairs(const QString& query);

// Percent escapes decoded ("+" stays "+"); the raw text when an escape is broken or the result
// is not UTF-8.
QString percentDecodedOrRaw(const QString& value);

// A decimal integer with an optional leading "+" or "-".
std::optional<qint64> decimal(const QString& value);

// "hours": the first value that is an integer in 1...168, else 48.
int hours(const QString& query);

struct ReminderListQuery
{
    bool incompleteOnly = true;
    std::optional<int> dueWithinHours;
};
ReminderListQuery reminderList(const QString& query);

struct ContactSearchQuery
{
    QString q;
    int limit = 5;
};
ContactSearchQuery contactSearch(const QString& query);

struct ContactHandleQuery
{
    QString id;
    QString channel; // lower-cased
};
ContactHandleQuery contactHandle(const QString& query);

struct MessagesPollQuery
{
    qint64 afterRowID = 0;
    qint64 limit = 5;
    QStringList selfHandles;
};
MessagesPollQuery messagesPoll(const QString& query);

} // namespace BridgeQuery
