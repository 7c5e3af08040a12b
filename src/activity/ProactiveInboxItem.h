#pragma once

#include <QString>

// One note or inbox row of the backend's collections; vault notes are captures.
struct ProactiveInboxItem
{
    QString id;
    QString content; // the title line

    bool operator==(const ProactiveInboxItem&) const = default;
};
