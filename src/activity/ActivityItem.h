#pragma once

#include <QDateTime>
#include <QString>

// One activity event. Only the fields read so far are here; the activity model adds the rest.
struct ActivityItem
{
    QString id;
    QString state; // the event's status word
    QDateTime timestamp;

    bool operator==(const ActivityItem&) const = default;
};
