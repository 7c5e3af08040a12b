#pragma once

#include <QString>

// A request for access to a folder, shown in the folder sheet.
struct PendingGrantFolder
{
    QString id;
    QString title;
    QString message;
    QString path; // as received, trimmed; may begin with "~"

    bool operator==(const PendingGrantFolder&) const = default;
};
