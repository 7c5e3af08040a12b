#include "vault/VaultNavigatorColumn.h"

#include "activity/InboxItemWording.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/HashCombiner.h"
#include "platform/UserDefaults.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultUniformLineTexts.h"
#include "vault/VaultWorkspaceModes.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAccessible>
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QSize>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr QChar vaultCollapsedIDSeparator(0x1E);
constexpr QChar vaultFolderPayloadSeparator(0x1E);
const QString vaultProjectPayloadPrefix = QStringLiteral("kavo-vault-project:");
const QString vaultFolderPayloadPrefix = QStringLiteral("kavo-vault-folder:");

// The project id and folder path of a folder drag text; nothing when it is not a valid one.
std::optional<std::pair<QString, QString>> vaultFolderDragPayloadParts(const QString& payload)
{
    if (!payload.startsWith(vaultFolderPayloadPrefix))
        return std::nullopt;
    const QString rest = payload.mid(vaultFolderPayloadPrefix.size());
    const qsizetype separator = rest.indexOf(vaultFolderPayloadSeparator);
    if (separator <= 0)
        return std::nullopt;
    return std::make_pair(rest.left(separator), rest.mid(separator + 1));
}

// The project and folder path a rail row stands for ("p:" and "f:" rows only).
std::optional<std::pair<QString, QString>> vaultOutlineRowLocation(const QString& rowID)
{
    if (rowID.startsWith(QLatin1String("p:")))
        return std::make_pair(rowID.mid(2), QString());
    if (rowID.startsWith(QLatin1String("f:"))) {
        const QString rest = rowID.mid(2);
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        return std::make_pair(rest.left(colon), rest.mid(colon + 1));
    }
    return std::nullopt;
}

// Where a folder would land, or nothing when the move is not allowed.
std::optional<QString> vaultFolderMoveTarget(const QString& draggedPath, const QString& targetPath)
{
    const QString dragged = trimmingFolderSlashes(draggedPath);
    const QString target = trimmingFolderSlashes(targetPath);
    if (dragged.isEmpty() || target == dragged || target.startsWith(dragged + QLatin1Char('/')))
        return std::nullopt;
    const QString last = dragged.section(QLatin1Char('/'), -1);
    const QString moved = target.isEmpty() ? last : target + QLatin1Char('/') + last;
    if (moved == dragged)
        return std::nullopt;
    return target;
}

} // namespace

QString VaultNavigatorColumn::treeFingerprint() const
{
    // The same project list (shared, so unchanged) makes its part once.
    const QList<CaptureProject>& projects = m_values.projects;
    if (!m_noteCaches.projectsFingerprint.valid || m_noteCaches.projectsFingerprint.source.size() != projects.size()
        || m_noteCaches.projectsFingerprint.source.constData() != projects.constData()) {
        QStringList projectIDs;
        QStringList folders;
        for (const CaptureProject& project : projects) {
            // What a project sort reads goes in too: a renamed or touched project may move.
            projectIDs.append(project.id + QLatin1Char('/') + project.name + QLatin1Char('/') + project.createdAt
                              + QLatin1Char('/') + project.updatedAt);
            QStringList paths = project.vaultFolderPathsWithAncestors().values();
            paths.sort();
            folders.append(project.id + QLatin1Char(':') + paths.join(QLatin1Char(',')));
        }
        folders.sort();
        m_noteCaches.projectsFingerprint.valid = true;
        m_noteCaches.projectsFingerprint.source = projects;
        m_noteCaches.projectsFingerprint.text =
            projectIDs.join(QLatin1Char(',')) + QLatin1Char('|') + folders.join(QLatin1Char('|'));
    }
    // One number per note from what its row shows and its dates sort by; sorted, they stand for
    // the notes in any order without building a text per note. In the server's order the order
    // itself counts too. The same list (shared, so unchanged) hashes once.
    const QList<ProactiveInboxItem> items = m_values.items.value();
    if (!m_noteCaches.notesFingerprint.valid || !sameNoteList(m_noteCaches.notesFingerprint.source, items)) {
        const QList<ProactiveInboxItem> visible = vaultVisibleNotes(items);
        std::vector<size_t> notes;
        notes.reserve(size_t(visible.size()));
        // Texts hash with a seed: Qt then takes its quicker hash where the processor has one.
        constexpr size_t textSeed = 0x9E3779B97F4A7C15ULL;
        for (const ProactiveInboxItem& note : visible) {
            // Tags in any order hash alike.
            size_t tags = 0;
            for (const QString& tag : note.tags)
                tags += qHash(tag, textSeed);
            notes.push_back(HashCombiner(0)
                                .add(qHash(note.id, textSeed))
                                .add(qHash(note.projectID, textSeed))
                                .add(qHash(note.section, textSeed))
                                .add(qHash(note.content, textSeed))
                                .add(tags)
                                .add(qHash(note.body, textSeed))
                                .add(qHash(note.ts, textSeed))
                                .add(qHash(note.updatedTs, textSeed))
                                .value());
        }
        HashCombiner listed(0);
        for (const size_t note : notes)
            listed.add(note);
        std::sort(notes.begin(), notes.end());
        HashCombiner combined(0);
        for (const size_t note : notes)
            combined.add(note);
        m_noteCaches.notesFingerprint.source = items;
        m_noteCaches.notesFingerprint.valid = true;
        m_noteCaches.notesFingerprint.text = QString::number(notes.size()) + QLatin1Char(':') + QString::number(combined.value(), 16);
        m_noteCaches.notesFingerprint.listedOrder = QString::number(listed.value(), 16);
    }
    const QString projectSort = session() ? VaultWorkspaceModes::rawValue(session()->vaultProjectSortMode()) : QString();
    const bool serverOrder = !session() || session()->vaultNoteSortMode() == VaultNoteSortMode::serverOrder;
    const QString noteSort = session() ? VaultWorkspaceModes::rawValue(session()->vaultNoteSortMode()) : QString();
    return m_noteCaches.projectsFingerprint.text + QLatin1Char('|') + projectSort + QLatin1Char('|') + noteSort + QLatin1Char('#')
        + m_noteCaches.notesFingerprint.text
        + (serverOrder ? QLatin1Char('@') + m_noteCaches.notesFingerprint.listedOrder : QString());
}

QList<VaultSidebarRow> VaultNavigatorColumn::outlineRows() const
{
    if (m_railCache.built)
        return vaultOutlineTree(m_railCache.outline, m_railCache.notes.toList());
    const VaultProjectSortMode projectMode =
        session() ? session()->vaultProjectSortMode() : VaultProjectSortMode::manual;
    // The notes come sorted already: each level keeps their order.
    return vaultOutlineRows(vaultSortedProjects(m_values.projects, projectMode), sortedVisibleNotes().toList(),
                            VaultNoteSortMode::serverOrder);
}

QStringList VaultNavigatorColumn::outlineNoteIDs() const
{
    if (!m_railCache.built)
        return vaultOutlineNoteIDs(outlineRows());
    QStringList ids;
    ids.reserve(m_railCache.notes.size());
    for (const VaultOutlineEntries::Entry& entry : m_railCache.outline.entries) {
        if (entry.note >= 0)
            ids.append(m_railCache.notes.at(entry.note).id);
    }
    return ids;
}

void VaultNavigatorColumn::rebuildOutlineIfNeeded()
{
    const QString fingerprint = treeFingerprint();
    if (fingerprint == m_lastVaultTreeFingerprint && m_railCache.built)
        return;
    m_lastVaultTreeFingerprint = fingerprint;
    const VaultProjectSortMode projectMode =
        session() ? session()->vaultProjectSortMode() : VaultProjectSortMode::manual;
    const VaultOrderedNotes& notes = sortedVisibleNotes();
    const bool sameNotes = m_railCache.built && notes.isSameAs(m_railCache.notes);
    if (!sameNotes) {
        m_railCache.notes = notes;
        m_railCache.noteRowIDs = m_noteCaches.sortedVisible.visibleRowIDs;
        m_railCache.noteIndex = m_noteCaches.sortedVisible.places->index(m_railCache.notes.positions());
    }
    VaultOutlineEntries outline =
        m_railCache.projectParts.entries(vaultSortedProjects(m_values.projects, projectMode), m_railCache.noteIndex);
    // The same notes under another project order: the rows move, each with what lies under it.
    QList<int> movedRows;
    if (sameNotes) {
        if (const QList<int> moved = vaultOutlineMovedEntries(m_railCache.outline, outline); !moved.isEmpty()) {
            // Rows follow the entries one place down, under Recently Deleted.
            movedRows.reserve(moved.size() + 1);
            movedRows.append(0);
            for (const int at : moved)
                movedRows.append(at + 1);
        }
    }
    m_railCache.outline = std::move(outline);
    m_railCache.built = true;
    // Collapsed ids are pruned only by an outline of loaded notes, so a restart's empty first
    // outline cannot forget them; with none collapsed there is nothing to prune.
    if (!m_collapsedVaultOutlineFolderIDs.isEmpty()
        && (!m_values.items.value().isEmpty() || !m_values.projects.isEmpty())) {
        // Each parent once, not once per child.
        QSet<QString> expandable;
        int lastParent = -1;
        for (const VaultOutlineEntries::Entry& entry : std::as_const(m_railCache.outline.entries)) {
            if (entry.parent >= 0 && entry.parent != lastParent)
                expandable.insert(m_railCache.outline.headers.at(m_railCache.outline.entries.at(entry.parent).header).id);
            lastParent = entry.parent;
        }
        const QSet<QString> before = m_collapsedVaultOutlineFolderIDs;
        m_collapsedVaultOutlineFolderIDs.intersect(expandable);
        if (before != m_collapsedVaultOutlineFolderIDs)
            saveCollapsedFolderIDs();
    }
    populateRail(movedRows);
}

void VaultNavigatorColumn::loadCollapsedFolderIDs()
{
    const QString stored = UserDefaults::standard().value(QString::fromLatin1(collapsedFolderIDsKey)).toString();
    if (stored.isEmpty())
        return;
    const QStringList parts = stored.split(vaultCollapsedIDSeparator, Qt::SkipEmptyParts);
    m_collapsedVaultOutlineFolderIDs = QSet<QString>(parts.cbegin(), parts.cend());
    populateRail();
}

void VaultNavigatorColumn::saveCollapsedFolderIDs() const
{
    QStringList ids = m_collapsedVaultOutlineFolderIDs.values();
    ids.sort();
    UserDefaults::standard().setValue(QString::fromLatin1(collapsedFolderIDsKey), ids.join(vaultCollapsedIDSeparator));
}

bool VaultNavigatorColumn::outlineRowExpansion(const QString& rowID) const
{
    return !m_collapsedVaultOutlineFolderIDs.contains(rowID);
}

void VaultNavigatorColumn::setOutlineRowExpansion(const QString& rowID, bool expanded)
{
    if (expanded)
        m_collapsedVaultOutlineFolderIDs.remove(rowID);
    else
        m_collapsedVaultOutlineFolderIDs.insert(rowID);
    saveCollapsedFolderIDs();
    if (m_rail->rowIndex(rowID).isValid() && m_rail->isRowExpanded(rowID) != expanded) {
        m_populatingRail = true;
        m_rail->setRowExpanded(rowID, expanded);
        m_populatingRail = false;
    }
}

void VaultNavigatorColumn::updateRailLook()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_railCache.look.secondary = theme.ink.secondary;
    m_railCache.look.countFont = KavoFonts::caption2(font());
    m_railCache.look.icons.clear();
    const qreal ratio = devicePixelRatioF();
    for (const char* symbol : {"trash", "tray", "folder.fill", "folder", "note.text"}) {
        const QString name = QString::fromLatin1(symbol);
        m_railCache.look.icons.insert(name, QIcon(SymbolIcon::pixmap(name, theme.ink.secondary, 16, ratio)));
    }
    m_railCache.look.noteTip = tr("Click to select. Ctrl-click or Shift-click to select more. Drag to another folder or "
                            "project to move.");
    m_railCache.look.folderTip = tr("Click to select. Drag onto a project or folder to move or nest this folder.");
    //: Vault: project row drag hint
    m_railCache.look.projectTip = tr("Click to select. Drag onto another project to reorder.");
}

void VaultNavigatorColumn::populateRail(const QList<int>& movedRows)
{
    if (!m_rail)
        return;
    updateRailLook();
    const QList<VaultOutlineEntries::Entry>& entries = m_railCache.outline.entries;
    // Each row's notes, children before parents (pre-order read backwards), and which rows open.
    QList<int> noteCounts(entries.size(), 0);
    QList<bool> hasChildren(entries.size(), false);
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const VaultOutlineEntries::Entry& entry = entries.at(i);
        if (entry.note >= 0)
            noteCounts[i] = 1;
        if (entry.parent >= 0) {
            noteCounts[entry.parent] += noteCounts.at(i);
            hasChildren[entry.parent] = true;
        }
    }
    QList<VaultRowModel::Row> rows;
    QList<int> expandable;
    rows.reserve(1 + entries.size());
    //: Vault sidebar Recently Deleted row
    rows.append(VaultRowModel::Row{QString::fromLatin1(deletedRowID), tr("Recently Deleted"), QString(), -1, -1});
    // Rows follow the entries one place down; a note row's title is worked out when it is shown.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const VaultOutlineEntries::Entry& entry = entries.at(i);
        const int parent = entry.parent >= 0 ? entry.parent + 1 : -1;
        if (entry.note >= 0) {
            rows.append(VaultRowModel::Row{m_railCache.noteRowIDs.at(m_railCache.notes.positionAt(entry.note)), QString(),
                                           QString(), parent, int(i)});
            continue;
        }
        const VaultSidebarRow& header = m_railCache.outline.headers.at(entry.header);
        const int count = noteCounts.at(i);
        rows.append(VaultRowModel::Row{header.id, header.title, count > 0 ? QString::number(count) : QString(), parent,
                                       int(i)});
        if (hasChildren.at(i))
            expandable.append(int(i) + 1);
    }
    m_populatingRail = true;
    // Rebuilt rows open in place; only the user's toggles slide.
    m_rail->setAnimated(false);
    m_rail->setUpdatesEnabled(false);
    if (movedRows.isEmpty())
        m_rail->rowModel()->replaceRows(std::move(rows));
    else
        m_rail->rowModel()->replaceMovedRows(std::move(rows), movedRows);
    // The view lays the rows out once, later: opening them now only marks them open. Rows
    // replaced in place keep their open rows, which may have been closed since.
    for (const int position : std::as_const(expandable))
        m_rail->setRowExpandedAt(position, outlineRowExpansion(m_rail->rowModel()->rows().at(position).id));
    m_rail->setRowsMeasureAlike(railRowsMeasureAlike());
    m_rail->setUpdatesEnabled(true);
    m_rail->setAnimated(m_outlineAnimated);
    m_populatingRail = false;
    refreshRowHighlights();
}

bool VaultNavigatorColumn::railRowsMeasureAlike()
{
    // Every row is a title beside one of the rail's icons, all of one size, and maybe a count.
    const VaultNavigatorRailCache::Look& look = m_railCache.look;
    const QSize iconSize = look.icons.isEmpty() ? QSize() : look.icons.cbegin()->actualSize(m_rail->iconSize());
    for (const QIcon& icon : look.icons) {
        if (icon.isNull() || icon.actualSize(m_rail->iconSize()) != iconSize)
            return false;
    }
    const VaultUniformLineTexts titles(m_rail->font());
    const VaultUniformLineTexts counts(look.countFont);
    VaultNavigatorRailCache::NoteTitles& noteTitles = m_railCache.noteTitles;
    const QList<ProactiveInboxItem>& notes = m_railCache.notes.notes();
    if (!noteTitles.valid || noteTitles.source.constData() != notes.constData()
        || noteTitles.source.size() != notes.size() || noteTitles.font != m_rail->font()) {
        noteTitles = {true, notes, m_rail->font(), true};
        for (const ProactiveInboxItem& note : notes) {
            if (!titles.takesFontLineHeight(displayTitle(note))) {
                noteTitles.alike = false;
                break;
            }
        }
    }
    if (!noteTitles.alike)
        return false;
    const QList<VaultRowModel::Row>& rows = m_rail->rowModel()->rows();
    int countedRow = -1;
    int noteRow = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const VaultRowModel::Row& row = rows.at(i);
        const VaultOutlineEntries::Entry* entry = row.source >= 0 ? &m_railCache.outline.entries.at(row.source) : nullptr;
        if (entry && entry->note >= 0) {
            noteRow = noteRow < 0 ? int(i) : noteRow;
            continue;
        }
        if (entry && !look.icons.contains(m_railCache.outline.headers.at(entry->header).systemImage))
            return false;
        if (!titles.takesFontLineHeight(row.title))
            return false;
        if (!row.trailing.isEmpty()) {
            if (!counts.takesFontLineHeight(row.trailing))
                return false;
            countedRow = countedRow < 0 ? int(i) : countedRow;
        }
    }
    // Such titles measure alike: a row with a count and a note's row are measured once each.
    const int height = m_rail->measuredRowHeight(0);
    for (const int sample : {countedRow, noteRow}) {
        if (sample >= 0 && m_rail->measuredRowHeight(sample) != height)
            return false;
    }
    return true;
}

QVariant VaultNavigatorColumn::railRowData(const VaultRowModel::Row& row, int column, int role) const
{
    const VaultOutlineEntries::Entry* entry =
        row.source >= 0 && row.source < m_railCache.outline.entries.size() ? &m_railCache.outline.entries.at(row.source) : nullptr;
    const ProactiveInboxItem* note = entry && entry->note >= 0 ? &m_railCache.notes.at(entry->note) : nullptr;
    const VaultSidebarRow* header = entry && entry->header >= 0 ? &m_railCache.outline.headers.at(entry->header) : nullptr;
    if (column == 1) {
        if (row.trailing.isEmpty())
            return {};
        switch (role) {
        case Qt::FontRole:
            return QVariant::fromValue(m_railCache.look.countFont);
        case Qt::ForegroundRole:
            return QVariant::fromValue(QBrush(m_railCache.look.secondary));
        case Qt::TextAlignmentRole:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return note ? QVariant(displayTitle(*note)) : QVariant();
    case Qt::DecorationRole:
        return QVariant::fromValue(m_railCache.look.icons.value(note     ? QStringLiteral("note.text")
                                                          : header ? header->systemImage
                                                                   : QStringLiteral("trash")));
    case Qt::AccessibleTextRole:
        if (note)
            return vaultOutlineNoteRowVoiceOverLabel(displayTitle(*note));
        //: Vault sidebar Recently Deleted row
        return header ? header->voiceOverLabel() : tr("Recently Deleted");
    case Qt::ToolTipRole:
        if (row.id.startsWith(QLatin1String("n:")))
            return m_railCache.look.noteTip;
        if (row.id.startsWith(QLatin1String("f:")))
            return m_railCache.look.folderTip;
        if (row.id.startsWith(QLatin1String("p:")) && rowDragPayload(row.id))
            return m_railCache.look.projectTip;
        return {};
    default:
        return {};
    }
}

std::optional<double> VaultNavigatorColumn::rowHighlightOpacity(const QString& rowID) const
{
    if (m_vaultProjectDropHighlightID == rowID)
        return 0.18;
    if (rowID.startsWith(QLatin1String("n:")) && m_listNoteSelection.contains(rowID.mid(2)))
        return 0.12;
    if (rowID == m_projectRailListSelection)
        return 0.12;
    return std::nullopt;
}

void VaultNavigatorColumn::refreshRowHighlights()
{
    if (!m_rail)
        return;
    QSet<QString> wanted;
    wanted.insert(m_projectRailListSelection);
    for (const QString& noteID : std::as_const(m_listNoteSelection))
        wanted.insert(QStringLiteral("n:") + noteID);
    if (m_vaultProjectDropHighlightID)
        wanted.insert(*m_vaultProjectDropHighlightID);
    const QColor accent = ThemeLookup::currentTheme().accent.base;
    QHash<QString, QColor> highlights;
    for (const QString& rowID : std::as_const(wanted)) {
        if (const std::optional<double> opacity = rowHighlightOpacity(rowID))
            highlights.insert(rowID, withAlpha(accent, *opacity));
    }
    m_rail->rowModel()->setHighlights(highlights);
    QSet<QString> chosen = wanted;
    // A row a drag hovers over is marked, not chosen.
    if (m_vaultProjectDropHighlightID && *m_vaultProjectDropHighlightID != m_projectRailListSelection
        && !m_listNoteSelection.contains(m_vaultProjectDropHighlightID->mid(2)))
        chosen.remove(*m_vaultProjectDropHighlightID);
    m_rail->setChosenRows(chosen);
}

void VaultNavigatorColumn::handleRowClick(const QString& rowID, Qt::KeyboardModifiers modifiers)
{
    if (rowID.startsWith(QLatin1String("n:")) && (modifiers & (rangeModifier | toggleModifier))) {
        handleNoteClick(rowID.mid(2), modifiers);
        return;
    }
    selectRow(rowID);
}

std::optional<QString> VaultNavigatorColumn::rowDragPayload(const QString& rowID) const
{
    if (rowID.startsWith(QLatin1String("n:")))
        return noteDragPayload(rowID.mid(2));
    if (rowID.startsWith(QLatin1String("p:"))) {
        const QString projectID = rowID.mid(2);
        if (projectID.isEmpty() || !m_values.onReorderProjects || !session()
            || session()->vaultProjectSortMode() != VaultProjectSortMode::manual)
            return std::nullopt;
        return vaultProjectPayloadPrefix + projectID;
    }
    if (const std::optional<std::pair<QString, QString>> location = vaultOutlineRowLocation(rowID);
        location && rowID.startsWith(QLatin1String("f:")))
        return vaultFolderPayloadPrefix + location->first + vaultFolderPayloadSeparator + location->second;
    return std::nullopt;
}

QString VaultNavigatorColumn::noteDragPayload(const QString& noteID) const
{
    if (m_listNoteSelection.size() > 1 && m_listNoteSelection.contains(noteID)) {
        QStringList ids;
        const QStringList ordered = (isSearchActive() || (session() && session()->showingRecentlyDeleted()))
            ? lastShownNoteIDs()
            : outlineNoteIDs();
        for (const QString& id : ordered) {
            if (m_listNoteSelection.contains(id) && !ids.contains(id))
                ids.append(id);
        }
        return vaultNoteDragPayload(ids);
    }
    return vaultNoteDragPayload({noteID});
}

QString VaultNavigatorColumn::dropTargetRowID(const QString& rowID) const
{
    if (!rowID.startsWith(QLatin1String("n:")))
        return rowID;
    const std::optional<ProactiveInboxItem> note = loadedCapture(rowID.mid(2));
    if (!note)
        return rowID;
    // A note listed under All Notes stands for All Notes, not for a project without an id.
    if (note->projectID.trimmed().isEmpty())
        return QString::fromLatin1(allNotesRowID);
    const QString folder = trimmingFolderSlashes(note->section);
    if (!folder.isEmpty())
        return QStringLiteral("f:") + note->projectID + QLatin1Char(':') + folder;
    return QStringLiteral("p:") + note->projectID;
}

bool VaultNavigatorColumn::canDrop(const QString& payload, const QString& rowID) const
{
    if (rowID.isEmpty() || rowID == QLatin1String(deletedRowID))
        return false;
    const QString target = dropTargetRowID(rowID);
    if (payload.startsWith(vaultProjectPayloadPrefix)) {
        const QString dragged = payload.mid(vaultProjectPayloadPrefix.size()).trimmed();
        return m_values.onReorderProjects && session()
            && session()->vaultProjectSortMode() == VaultProjectSortMode::manual && rowID.startsWith(QLatin1String("p:"))
            && !dragged.isEmpty() && dragged != rowID.mid(2);
    }
    if (payload.startsWith(QLatin1String("kavo-vault-note:"))) {
        const QStringList ids = vaultNoteIDsFromDragPayload(payload);
        if (ids.isEmpty())
            return false;
        return !(rowID.startsWith(QLatin1String("n:")) && ids.contains(rowID.mid(2)));
    }
    if (const std::optional<std::pair<QString, QString>> folder = vaultFolderDragPayloadParts(payload)) {
        const std::optional<std::pair<QString, QString>> location = vaultOutlineRowLocation(target);
        if (!location || location->first != folder->first)
            return false;
        // The dragged folder must be one of its project's folders.
        bool known = false;
        for (const CaptureProject& project : m_values.projects) {
            if (project.id == folder->first)
                known = project.vaultFolderPathsWithAncestors().contains(trimmingFolderSlashes(folder->second));
        }
        return known && vaultFolderMoveTarget(folder->second, location->second).has_value();
    }
    return false;
}

bool VaultNavigatorColumn::handleDrop(const QString& payload, const QString& rowID)
{
    if (!canDrop(payload, rowID))
        return false;
    const QString target = dropTargetRowID(rowID);
    if (payload.startsWith(vaultProjectPayloadPrefix))
        performProjectDrop(payload.mid(vaultProjectPayloadPrefix.size()).trimmed(), target);
    else if (payload.startsWith(QLatin1String("kavo-vault-note:")))
        performNoteDrop(vaultNoteIDsFromDragPayload(payload), target);
    else
        performFolderDrop(payload, target);
    return true;
}

void VaultNavigatorColumn::setDropHighlight(const std::optional<QString>& rowID)
{
    if (m_vaultProjectDropHighlightID == rowID)
        return;
    m_vaultProjectDropHighlightID = rowID;
    refreshRowHighlights();
}

void VaultNavigatorColumn::performProjectDrop(const QString& projectID, const QString& targetRowID)
{
    if (!m_values.onReorderProjects || projectID.isEmpty() || !targetRowID.startsWith(QLatin1String("p:")))
        return;
    const QString targetID = targetRowID.mid(2);
    if (targetID == projectID)
        return;
    QStringList ids;
    for (const CaptureProject& project : m_values.projects)
        ids.append(project.id);
    const qsizetype from = ids.indexOf(projectID);
    const qsizetype to = ids.indexOf(targetID);
    if (from < 0 || to < 0)
        return;
    ids.removeAt(from);
    ids.insert(from > to ? to : to - 1, projectID);
    // The owner's task runs to its end on its own; the rail follows the reordered projects.
    (void)m_values.onReorderProjects(ids);
}

void VaultNavigatorColumn::performNoteDrop(const QStringList& noteIDs, const QString& targetRowID)
{
    for (const QString& noteID : noteIDs)
        moveNote(noteID, targetRowID);
    if (noteIDs.isEmpty() || !session())
        return;
    session()->setSelectedNoteID(noteIDs.last());
    selectListNote(noteIDs.last());
    refreshRowHighlights();
}

void VaultNavigatorColumn::moveNote(const QString& noteID, const QString& targetRowID)
{
    const std::optional<ProactiveInboxItem> note = loadedCapture(noteID);
    if (!note || !session())
        return;
    if (targetRowID == QLatin1String(allNotesRowID)) {
        if (note->projectID.isEmpty())
            return;
        if (m_values.onUnfile)
            m_values.onUnfile(*note);
        session()->setSelectedProjectID(QString());
        session()->setSelectedVaultFolderPath(QString());
        return;
    }
    const std::optional<std::pair<QString, QString>> location = vaultOutlineRowLocation(targetRowID);
    if (!location)
        return;
    const auto project = std::find_if(m_values.projects.cbegin(), m_values.projects.cend(),
                                      [&](const CaptureProject& candidate) { return candidate.id == location->first; });
    if (project == m_values.projects.cend())
        return;
    const bool alreadyThere =
        note->projectID == project->id && trimmingFolderSlashes(note->section) == location->second;
    if (!alreadyThere && m_values.onMove)
        m_values.onMove(*note, *project, location->second);
    session()->setSelectedProjectID(project->id);
    session()->setSelectedVaultFolderPath(location->second);
}

void VaultNavigatorColumn::performFolderDrop(const QString& payload, const QString& targetRowID)
{
    if (targetRowID == QLatin1String(allNotesRowID) || !m_values.onMoveVaultFolder)
        return;
    const std::optional<std::pair<QString, QString>> folder = vaultFolderDragPayloadParts(payload);
    const std::optional<std::pair<QString, QString>> location = vaultOutlineRowLocation(targetRowID);
    if (!folder || !location || folder->first != location->first)
        return;
    const std::optional<QString> target = vaultFolderMoveTarget(folder->second, location->second);
    if (!target)
        return;
    (void)m_values.onMoveVaultFolder(folder->first, trimmingFolderSlashes(folder->second), *target);
}
