#pragma once

#include <QString>

// One setting change of an approval request: the setting's name, its current and its new value.
struct ConfirmChangeRow
{
    int id = 0; // position in the reply's "changes" list
    QString label;
    QString before;
    QString after;

    bool operator==(const ConfirmChangeRow&) const = default;
};
