#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "vault/VaultWorkspaceModes.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

// The vault's note and project orders. Every mode but the list order is a stable sort that ends
// in an ascending id tie-break, so the result does not depend on the input order.

// The captures that count as vault notes (item type "capture", not archived), in list order.
// Const, so a loop over the result reads the shared list instead of copying it.
const QList<ProactiveInboxItem> vaultVisibleNotes(const QList<ProactiveInboxItem>& items);
// The same notes in the mode's order; serverOrder keeps the loaded order.
QList<ProactiveInboxItem> vaultSortedNotes(const QList<ProactiveInboxItem>& notes, VaultNoteSortMode mode);
// The notes' positions in the mode's order: vaultSortedNotes picks the notes at them.
QList<int> vaultSortedNoteOrder(const QList<ProactiveInboxItem>& notes, VaultNoteSortMode mode);
// One note list's sort keys and orders, each kind of key (titles, creation or modification times)
// worked out at its first sort and each order at its first use, then kept: the same notes in an
// order used before cost nothing, and an order the other way round costs one pass over it.
class VaultNoteSortKeys
{
public:
    explicit VaultNoteSortKeys(QList<ProactiveInboxItem> notes = {});
    ~VaultNoteSortKeys();
    VaultNoteSortKeys(const VaultNoteSortKeys&) = delete;
    VaultNoteSortKeys& operator=(const VaultNoteSortKeys&) = delete;

    const QList<ProactiveInboxItem>& notes() const { return m_notes; }
    // vaultSortedNoteOrder of the notes.
    QList<int> order(VaultNoteSortMode mode);
    // Works out, in `locale`, the keys and both orders of every kind but the one `shownMode`
    // sorts by, for another list of the same notes to take (takeAhead); asks `stopped` before each
    // kind. It reads only this object and its notes, so it may run on a worker thread.
    void prepareAhead(VaultNoteSortMode shownMode, const QLocale& locale, const std::function<bool()>& stopped);
    // Takes the kinds of keys and orders `ahead` worked out for the same notes (the same shared
    // list) that this one has not: none when its notes differ, no titles keyed for another locale.
    void takeAhead(VaultNoteSortKeys& ahead);
    // How many kinds of keys were worked out.
    int preparedCount() const { return m_preparedCount; }
    // How many orders were sorted (rather than kept or turned around).
    int sortedCount() const { return m_sortedCount; }
    // How many kinds of keys were taken from another list's.
    int takenCount() const { return m_takenCount; }

private:
    struct Prepared;
    QList<int> order(VaultNoteSortMode mode, const QLocale& locale);

    QList<ProactiveInboxItem> m_notes;
    std::unique_ptr<Prepared> m_prepared;
    int m_preparedCount = 0;
    int m_sortedCount = 0;
    int m_takenCount = 0;
};

// Notes in an order: positions into one shared list, so another order or a part of the list costs
// positions rather than copies of the notes.
class VaultOrderedNotes
{
public:
    VaultOrderedNotes() = default;
    // The notes in their list order.
    explicit VaultOrderedNotes(const QList<ProactiveInboxItem>& notes);
    VaultOrderedNotes(QList<ProactiveInboxItem> notes, QList<int> positions);

    qsizetype size() const { return m_positions.size(); }
    bool isEmpty() const { return m_positions.isEmpty(); }
    const ProactiveInboxItem& at(qsizetype i) const { return m_notes.at(m_positions.at(i)); }
    // Where the note at `i` stands in the list.
    int positionAt(qsizetype i) const { return m_positions.at(i); }
    const QList<ProactiveInboxItem>& notes() const { return m_notes; }
    const QList<int>& positions() const { return m_positions; }
    // Whether both share the same list and the same positions (so nothing in them changed).
    bool isSameAs(const VaultOrderedNotes& other) const;
    // The notes copied out in their order; the list itself when that is its own order.
    QList<ProactiveInboxItem> toList() const;

private:
    QList<ProactiveInboxItem> m_notes;
    QList<int> m_positions;
};

// The same projects in the mode's order; manual keeps the list's order.
QList<CaptureProject> vaultSortedProjects(const QList<CaptureProject>& projects, VaultProjectSortMode mode);
// The instant of an RFC 3339 timestamp (with or without a fraction of a second, Z or an offset);
// anything else, blank included, gives the distant past (an invalid QDateTime here, earlier than
// every real time).
QDateTime vaultSortDate(const QString& text);
