#pragma once

#include <QString>

// A vault note that was injected into a chat turn.
struct VaultInjectedNote
{
    QString noteID;
    QString projectID;
    QString title;

    bool operator==(const VaultInjectedNote&) const = default;
};
