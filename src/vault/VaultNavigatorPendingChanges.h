#pragma once

#include "activity/ProactiveInboxItem.h"
#include "vault/VaultRemoteSearchRecords.h"

#include <QList>
#include <QString>

#include <optional>

// A New Folder name the user asked for, kept until that folder exists.
struct VaultFolderSheetDraft
{
    QString projectID;
    QString parentPath;
    QString name;
};

// What the vault navigator waits on the user or the backend for: the deletions awaiting their
// confirmation and the New Folder name awaiting its folder.
struct VaultNavigatorPendingChanges
{
    std::optional<VaultFolderDeleteConfirmContext> folderDelete;
    std::optional<VaultProjectDeleteConfirmContext> projectDelete;
    QList<ProactiveInboxItem> bulkDelete;
    std::optional<VaultFolderSheetDraft> folderSheet;
};
