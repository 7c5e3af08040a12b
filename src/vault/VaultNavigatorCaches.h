#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultOutlineRows.h"
#include "vault/VaultWorkspaceModes.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// What the vault navigator's note lists and outline were worked out from, each kept until that
// changes. A list is known by its shared data.
struct VaultNavigatorNoteCaches
{
    // The displayed notes and what they were worked out from.
    struct DisplayedNotes
    {
        bool valid = false;
        QList<ProactiveInboxItem> source;
        bool deleted = false;
        QString projectID;
        QString folderPath;
        QString searchText;
        VaultNoteSortMode sortMode = VaultNoteSortMode::serverOrder;
        VaultOrderedNotes notes;
        // Their ids and the notes copied out, each made when first asked for.
        std::optional<QStringList> ids;
        std::optional<QList<ProactiveInboxItem>> list;
        int computeCount = 0;
    };
    struct SortedNotes
    {
        bool valid = false;
        QList<ProactiveInboxItem> source;
        VaultNoteSortMode sortMode = VaultNoteSortMode::serverOrder;
        // The visible notes in the sort's order.
        VaultOrderedNotes notes;
        // Each note's rail row id ("n:" + id): made once per note list, in the visible notes'
        // order, and picked into `notes`' order by each sort.
        QStringList visibleRowIDs;
        // The visible notes' sort keys and places, kept for their other orders.
        std::shared_ptr<VaultNoteSortKeys> sortKeys;
        std::shared_ptr<VaultOutlineNotePlaces> places;
    };
    // The notes' part of the outline's fingerprint and the list it was worked out from.
    struct NotesFingerprint
    {
        bool valid = false;
        QList<ProactiveInboxItem> source;
        QString text;        // the notes in any order
        QString listedOrder; // and in the order listed
    };
    // The projects' part of the fingerprint and the list it was worked out from.
    struct ProjectsFingerprint
    {
        bool valid = false;
        QList<CaptureProject> source;
        QString text;
    };

    DisplayedNotes displayed;
    SortedNotes sortedVisible;
    NotesFingerprint notesFingerprint;
    ProjectsFingerprint projectsFingerprint;
};

// The outline the vault navigator's rail shows and what its rows share.
struct VaultNavigatorRailCache
{
    // What every outline row shares, worked out once per rebuild rather than per row.
    struct Look
    {
        QColor secondary;
        QFont countFont;
        QHash<QString, QIcon> icons;
        QString noteTip;
        QString folderTip;
        QString projectTip;
    };

    Look look;
    // The outline and the sorted notes its note entries index; a rail row's source is its
    // entry's index.
    VaultOutlineEntries outline;
    VaultOrderedNotes notes;
    // Each visible note's rail row id, by its position in the visible notes.
    QStringList noteRowIDs;
    // Where each of those notes lies; the same notes under another project order keep it.
    VaultOutlineNoteIndex noteIndex;
    // Each project's part of the outline for those notes.
    VaultOutlineProjectParts projectParts;
    // Whether every title of the notes' list takes the rail font's line height, for the list (by
    // its shared data) and font it was worked out for: another order of the same notes keeps it.
    struct NoteTitles
    {
        bool valid = false;
        QList<ProactiveInboxItem> source;
        QFont font;
        bool alike = false;
    };
    NoteTitles noteTitles;
    bool built = false;
};

// What the vault navigator's note list rows show: the listed notes, or the search results'
// groups and hits.
struct VaultNavigatorListedRows
{
    struct SearchRow
    {
        QString noteID;
        QVariantList segments;
        bool header = false;
    };

    VaultOrderedNotes notes;
    QStringList noteParts;
    QStringList noteIDs;
    bool notesDeleted = false;
    bool searchResults = false;
    QList<SearchRow> searchRows;
};
