#pragma once

#include "vault/VaultNoteDetailRecords.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// One passage the server search found.
struct VaultRemoteSearchHitCell
{
    QString noteId;
    QString noteTitle;
    qint64 hitIndex = 0;
    QList<VaultMentionSnippetSegment> segments;

    // noteId + "-" + hitIndex, e.g. "abc-2" for the third passage of note abc.
    QString identity() const;
    bool operator==(const VaultRemoteSearchHitCell&) const = default;
};

// The hits of one note, in the order they arrived.
struct VaultRemoteSearchNoteGroup
{
    QString noteId;
    QString noteTitle;
    QList<VaultRemoteSearchHitCell> hits;
    bool operator==(const VaultRemoteSearchNoteGroup&) const = default;
};

// A folder deletion waiting for the user's confirmation.
struct VaultFolderDeleteConfirmContext
{
    QString projectID;
    QString folderPath;
    QString title;
    bool operator==(const VaultFolderDeleteConfirmContext&) const = default;
};

// A project deletion waiting for the user's confirmation.
struct VaultProjectDeleteConfirmContext
{
    QString projectID;
    QString title;
    bool operator==(const VaultProjectDeleteConfirmContext&) const = default;
};

// One cell per entry of each result's "hits"; a result without an id or without hits adds none.
// A hit without usable "snippet_segments" becomes one "context" segment holding its "snippet".
QList<VaultRemoteSearchHitCell> parseVaultRemoteSearchHits(const QJsonArray& results);
// One group per note, in the order of each note's first hit.
QList<VaultRemoteSearchNoteGroup> groupVaultRemoteSearchHits(const QList<VaultRemoteSearchHitCell>& hits);
