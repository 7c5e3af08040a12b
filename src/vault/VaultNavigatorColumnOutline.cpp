#include "vault/VaultNavigatorColumn.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "platform/UserDefaults.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceModes.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAccessible>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QTreeWidgetItem>

#include <algorithm>
#include <utility>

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
    QStringList projectIDs;
    QStringList folders;
    for (const CaptureProject& project : m_values.projects) {
        projectIDs.append(project.id);
        QStringList paths = project.vaultFolderPathsWithAncestors().values();
        paths.sort();
        folders.append(project.id + QLatin1Char(':') + paths.join(QLatin1Char(',')));
    }
    folders.sort();
    QStringList notes;
    for (const ProactiveInboxItem& note : vaultVisibleNotes(m_values.items.value())) {
        QStringList tags = note.tags;
        tags.sort();
        notes.append(note.id + QLatin1Char('|') + note.projectID + QLatin1Char('|') + trimmingFolderSlashes(note.section)
                     + QLatin1Char('|') + note.content + QLatin1Char('|') + tags.join(QLatin1Char(','))
                     + QLatin1Char('|') + vaultNoteBodyHash(note.body));
    }
    notes.sort();
    const QString projectSort = session() ? VaultWorkspaceModes::rawValue(session()->vaultProjectSortMode()) : QString();
    const QString noteSort = session() ? VaultWorkspaceModes::rawValue(session()->vaultNoteSortMode()) : QString();
    return projectIDs.join(QLatin1Char(',')) + QLatin1Char('|') + folders.join(QLatin1Char('|')) + QLatin1Char('|')
        + projectSort + QLatin1Char('|') + noteSort + QLatin1Char('#') + notes.join(QLatin1Char(';'));
}

QList<VaultSidebarRow> VaultNavigatorColumn::outlineRows() const
{
    if (!m_cachedVaultOutlineRows.isEmpty())
        return m_cachedVaultOutlineRows;
    const VaultProjectSortMode projectMode =
        session() ? session()->vaultProjectSortMode() : VaultProjectSortMode::manual;
    const VaultNoteSortMode noteMode = session() ? session()->vaultNoteSortMode() : VaultNoteSortMode::serverOrder;
    return vaultOutlineRows(vaultSortedProjects(m_values.projects, projectMode), m_values.items.value(), noteMode);
}

QStringList VaultNavigatorColumn::outlineNoteIDs() const
{
    return vaultOutlineNoteIDs(outlineRows());
}

void VaultNavigatorColumn::rebuildOutlineIfNeeded()
{
    const QString fingerprint = treeFingerprint();
    if (fingerprint == m_lastVaultTreeFingerprint && !m_cachedVaultOutlineRows.isEmpty())
        return;
    m_lastVaultTreeFingerprint = fingerprint;
    m_cachedVaultOutlineRows.clear();
    m_cachedVaultOutlineRows = outlineRows();
    // Collapsed ids are pruned only by an outline of loaded notes, so a restart's empty first
    // outline cannot forget them.
    if (!m_values.items.value().isEmpty() || !m_values.projects.isEmpty()) {
        const QSet<QString> expandable = vaultOutlineExpandableIDs(m_cachedVaultOutlineRows);
        const QSet<QString> before = m_collapsedVaultOutlineFolderIDs;
        m_collapsedVaultOutlineFolderIDs.intersect(expandable);
        if (before != m_collapsedVaultOutlineFolderIDs)
            saveCollapsedFolderIDs();
    }
    populateRail();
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
    if (QTreeWidgetItem* item = m_rail->rowItem(rowID); item && item->isExpanded() != expanded) {
        m_populatingRail = true;
        item->setExpanded(expanded);
        m_populatingRail = false;
    }
}

// What every outline row of one rebuild shares: worked out once, not per row of a large vault.
struct VaultOutlineRowLook
{
    QColor secondary;
    QFont countFont;
    qreal devicePixelRatio = 1;
    QString noteTip;
    QString folderTip;
    QString projectTip;
    QHash<QString, QPixmap> icons;

    const QPixmap& icon(const QString& symbol)
    {
        auto found = icons.find(symbol);
        if (found == icons.end())
            found = icons.insert(symbol, SymbolIcon::pixmap(symbol, secondary, 16, devicePixelRatio));
        return *found;
    }
};

void VaultNavigatorColumn::populateRail()
{
    if (!m_rail)
        return;
    const KavoTheme theme = ThemeController::currentTheme();
    VaultOutlineRowLook look;
    look.secondary = theme.ink.secondary;
    look.countFont = KavoFonts::caption2(font());
    look.devicePixelRatio = devicePixelRatioF();
    look.noteTip = tr("Click to select. Command-click or Shift-click to select more. Drag to another folder or "
                      "project to move.");
    look.folderTip = tr("Click to select. Drag onto a project or folder to move or nest this folder.");
    //: Vault: project row drag hint
    look.projectTip = tr("Click to select. Drag onto another project to reorder.");
    m_populatingRail = true;
    // Rebuilt rows open in place; only the user's toggles slide.
    m_rail->setAnimated(false);
    m_rail->setUpdatesEnabled(false);
    m_rail->clearRows();
    m_highlightedRowIDs.clear();
    QTreeWidgetItem* deleted = m_rail->addRow(QString::fromLatin1(deletedRowID), tr("Recently Deleted"));
    deleted->setIcon(0, SymbolIcon::pixmap(QStringLiteral("trash"), theme.ink.secondary, 16, devicePixelRatioF()));
    //: Vault sidebar Recently Deleted row
    deleted->setData(0, Qt::AccessibleTextRole, tr("Recently Deleted"));
    for (const VaultSidebarRow& row : m_cachedVaultOutlineRows)
        addOutlineRow(row, nullptr, look);
    m_rail->setUpdatesEnabled(true);
    m_rail->setAnimated(m_outlineAnimated);
    m_populatingRail = false;
    refreshRowHighlights();
}

void VaultNavigatorColumn::addOutlineRow(const VaultSidebarRow& row, QTreeWidgetItem* parent, VaultOutlineRowLook& look)
{
    QTreeWidgetItem* item = m_rail->addRow(row.id, row.title, parent);
    item->setIcon(0, look.icon(row.systemImage));
    item->setData(0, Qt::AccessibleTextRole, row.voiceOverLabel());
    const bool isNote = row.id.startsWith(QLatin1String("n:"));
    if (!isNote) {
        const int count = row.noteCount();
        if (count > 0) {
            item->setText(1, QString::number(count));
            item->setFont(1, look.countFont);
            item->setForeground(1, look.secondary);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    if (isNote) {
        item->setToolTip(0, look.noteTip);
    } else if (row.id.startsWith(QLatin1String("f:"))) {
        item->setToolTip(0, look.folderTip);
    } else if (row.id.startsWith(QLatin1String("p:")) && rowDragPayload(row.id)) {
        item->setToolTip(0, look.projectTip);
    }
    if (row.children) {
        for (const VaultSidebarRow& child : *row.children)
            addOutlineRow(child, item, look);
        item->setExpanded(outlineRowExpansion(row.id));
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
    for (const QString& noteID : m_listNoteSelection)
        wanted.insert(QStringLiteral("n:") + noteID);
    if (m_vaultProjectDropHighlightID)
        wanted.insert(*m_vaultProjectDropHighlightID);
    const QColor accent = ThemeController::currentTheme().accent.base;
    for (const QString& rowID : std::as_const(m_highlightedRowIDs)) {
        if (wanted.contains(rowID))
            continue;
        if (QTreeWidgetItem* item = m_rail->rowItem(rowID))
            item->setData(0, VaultRowTree::highlightRole, QVariant());
    }
    m_highlightedRowIDs.clear();
    for (const QString& rowID : wanted) {
        QTreeWidgetItem* item = m_rail->rowItem(rowID);
        const std::optional<double> opacity = rowHighlightOpacity(rowID);
        if (!item || !opacity)
            continue;
        item->setData(0, VaultRowTree::highlightRole, withAlpha(accent, *opacity));
        m_highlightedRowIDs.insert(rowID);
    }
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
            ? m_lastDisplayedNoteIDs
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
