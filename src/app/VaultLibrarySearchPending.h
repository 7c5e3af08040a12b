#pragma once

#include <QString>

// A Vault library search waiting for the Vault workspace to pick it up.
struct VaultLibrarySearchPending
{
    QString noteID;    // trimmed, never empty
    QString projectID; // trimmed; empty when none was given

    bool operator==(const VaultLibrarySearchPending&) const = default;
};
