#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "vault/VaultWorkspaceModes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One row of the vault outline. Rows are equal when their ids are; the id tells the kind:
// "__all__", "p:" + project id, "f:" + project id + ":" + folder path, "n:" + note id.
struct VaultSidebarRow
{
    QString id;
    QString title;
    QString systemImage;
    QString projectID;
    // A folder row's own path; a note row's enclosing folder ("" at a project's top level).
    QString folderPath;
    // Absent, never empty, when nothing lies under the row.
    std::optional<QList<VaultSidebarRow>> children;

    bool operator==(const VaultSidebarRow& other) const { return id == other.id; }

    // Note rows count 1; other rows the notes of their subtree.
    int noteCount() const;
    QString voiceOverLabel() const;
};

size_t qHash(const VaultSidebarRow& row, size_t seed = 0) noexcept;

// The outline flattened in pre-order for a view that shows it row by row: All Notes, project and
// folder rows without their children, and each note row as the note's index in the sorted notes
// it was made from, so a note costs an index rather than a row with its own texts.
struct VaultOutlineEntries
{
    struct Entry
    {
        // The parent entry's index; -1 at the top.
        int parent = -1;
        // A note row's index in the notes; -1 for the row at `header` in `headers`.
        int note = -1;
        int header = -1;
    };
    QList<Entry> entries;
    QList<VaultSidebarRow> headers;
};

// The spoken label of a note's row in the outline.
QString vaultOutlineNoteRowVoiceOverLabel(const QString& title);

// The visible notes without a project (project id blank after trimming), in their order.
QList<ProactiveInboxItem> vaultUnfiledNotes(const QList<ProactiveInboxItem>& items);
// "All Notes" with the unfiled notes, then one row per project in the order given.
QList<VaultSidebarRow> vaultOutlineRows(const QList<CaptureProject>& projects, const QList<ProactiveInboxItem>& items,
                                        VaultNoteSortMode noteSortMode);
// The indices of notes by project id, then by folder path without its slashes, in list order.
using VaultOutlineNoteIndex = QHash<QString, QHash<QString, QList<int>>>;
VaultOutlineNoteIndex vaultOutlineNoteIndex(const QList<ProactiveInboxItem>& notes);
// Where each note of a list lies (its project, and its folder path without its slashes), worked
// out once per list: the same notes in any order are then indexed without looking places up again.
class VaultOutlineNotePlaces
{
public:
    explicit VaultOutlineNotePlaces(const QList<ProactiveInboxItem>& notes = {});
    // vaultOutlineNoteIndex of the list's notes taken in `order` (positions into the list). The
    // indexes of the last few orders are kept, each known by its order's shared positions, so a
    // sort back to an order used before indexes nothing.
    VaultOutlineNoteIndex index(const QList<int>& order) const;
    // How many indexes were made rather than kept.
    int indexedCount() const { return m_indexedCount; }

private:
    // One for each note order: the list's own and the six sorts.
    static constexpr qsizetype keptIndexes = 7;
    struct KeptIndex
    {
        QList<int> order;
        VaultOutlineNoteIndex index;
    };
    VaultOutlineNoteIndex indexInOrder(const QList<int>& order) const;

    QList<std::pair<QString, QString>> m_places;
    // Each note's place, by its position in the list.
    QList<int> m_placeOf;
    mutable QList<KeptIndex> m_kept;
    mutable int m_indexedCount = 0;
};
// vaultOutlineRows flattened, from the index of the visible notes already in their order (kept by
// a caller that lays out the same notes under other project orders); a note entry is the note's
// position in that order.
VaultOutlineEntries vaultOutlineEntries(const QList<CaptureProject>& projects, const VaultOutlineNoteIndex& index);
// Each project's part of the outline (its row and its folders, with a place for each level's
// notes), kept while the project stays the same: a new note list, another note order or another
// project order then only fills the kept parts' places with notes from the index.
class VaultOutlineProjectParts
{
public:
    // vaultOutlineEntries of the projects, from the kept parts of those unchanged since.
    VaultOutlineEntries entries(const QList<CaptureProject>& projects, const VaultOutlineNoteIndex& index);
    void clear() { m_parts.clear(); }
    // How many parts were made since this object was.
    int madeCount() const { return m_madeCount; }

private:
    struct Part
    {
        CaptureProject project;
        // Header entries, and for each level's notes an entry that is neither note nor header,
        // whose folder path is the next of `levelPaths`.
        VaultOutlineEntries levels;
        QStringList levelPaths;
    };
    QHash<QString, Part> m_parts;
    int m_madeCount = 0;
};

// Where each entry of `before` stands in `after`, when `after` holds the same top-level parts (All
// Notes and each project, with the same rows under each) in another order; empty when the parts
// differ or none moved. Note entries are compared by their positions, so both must index the same
// notes in the same order.
QList<int> vaultOutlineMovedEntries(const VaultOutlineEntries& before, const VaultOutlineEntries& after);
// The outline rows of the entries; `sortedVisibleNotes` are the notes they were made from.
QList<VaultSidebarRow> vaultOutlineTree(const VaultOutlineEntries& outline,
                                        const QList<ProactiveInboxItem>& sortedVisibleNotes);
// One level of a project: its child folders (plain text order), then its notes; absent when empty.
std::optional<QList<VaultSidebarRow>> vaultFolderOutlineRows(const QString& projectID, const QString& parentPath,
                                                             const QSet<QString>& folderPaths,
                                                             const QList<ProactiveInboxItem>& items,
                                                             VaultNoteSortMode noteSortMode);
// The ids of every row, at any depth, that has children.
QSet<QString> vaultOutlineExpandableIDs(const QList<VaultSidebarRow>& rows);
// The note ids of the rows in pre-order.
QStringList vaultOutlineNoteIDs(const QList<VaultSidebarRow>& rows);

// The spoken label of a note's row in the flat note list.
QString vaultNoteRowVoiceOverLabel(const ProactiveInboxItem& note);

// The 64-bit FNV-1a hash of the body's UTF-8 bytes in lower-case hex; how the outline notices an
// edited body without keeping it.
QString vaultNoteBodyHash(const QString& body);

// "kavo-vault-note:" + the non-empty ids joined with ",".
QString vaultNoteDragPayload(const QStringList& noteIDs);
// The ids of a note drag text; empty for any other text.
QStringList vaultNoteIDsFromDragPayload(const QString& text);
// The title a search text written as [[Title|alias]] links to.
std::optional<QString> vaultWikilinkTarget(const QString& searchText);
