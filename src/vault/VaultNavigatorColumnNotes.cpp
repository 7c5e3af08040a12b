#include "vault/VaultNavigatorColumn.h"

#include "activity/InboxItemWording.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceModes.h"
#include "vault/VaultWorkspaceSession.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidgetItem>

namespace {

const QString vaultSearchGroupRowPrefix = QStringLiteral("g:");
const QString vaultSearchHitRowPrefix = QStringLiteral("h:");

} // namespace

void VaultNavigatorColumn::wireRowTrees()
{
    VaultRowTree::Actions rail;
    rail.dragPayload = [this](const QString& rowID) { return rowDragPayload(rowID); };
    rail.onClick = [this](const QString& rowID, Qt::KeyboardModifiers modifiers) { handleRowClick(rowID, modifiers); };
    rail.canDrop = [this](const QString& payload, const QString& rowID) { return canDrop(payload, rowID); };
    rail.handleDrop = [this](const QString& payload, const QString& rowID) { return handleDrop(payload, rowID); };
    rail.onDropHover = [this](const std::optional<QString>& rowID) { setDropHighlight(rowID); };
    rail.fillContextMenu = [this](const QString& rowID, QMenu* menu) { fillOutlineRowContextMenu(rowID, menu); };
    // Arrow keys move the rail's selection as a click on the row would.
    rail.keyboardRowID = [this] { return m_projectRailListSelection; };
    rail.onKeyboardSelect = [this](const QString& rowID) { selectRow(rowID); };
    m_rail->setActions(std::move(rail));
    connect(m_rail, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_populatingRail)
            setOutlineRowExpansion(VaultRowTree::rowID(item), true);
    });
    connect(m_rail, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!m_populatingRail)
            setOutlineRowExpansion(VaultRowTree::rowID(item), false);
    });

    VaultRowTree::Actions notes;
    notes.dragPayload = [this](const QString& rowID) -> std::optional<QString> {
        if (!rowID.startsWith(QLatin1String("n:")) || (session() && session()->showingRecentlyDeleted()))
            return std::nullopt;
        return noteDragPayload(rowID.mid(2));
    };
    notes.onClick = [this](const QString& rowID, Qt::KeyboardModifiers modifiers) {
        if (rowID.startsWith(QLatin1String("n:")))
            handleNoteClick(rowID.mid(2), modifiers);
        else if (rowID.startsWith(vaultSearchGroupRowPrefix))
            openSearchHit(rowID.mid(vaultSearchGroupRowPrefix.size()));
        else if (QTreeWidgetItem* item = m_notes->rowItem(rowID))
            openSearchHit(item->data(0, VaultRowTree::idRole + 1).toString());
    };
    notes.keyboardRowID = [this]() -> QString {
        const std::optional<QString> open = session() ? session()->selectedNoteID() : std::nullopt;
        return open ? QStringLiteral("n:") + *open : QString();
    };
    notes.onKeyboardSelect = [this](const QString& rowID) {
        if (rowID.startsWith(QLatin1String("n:")))
            handleNoteClick(rowID.mid(2), {});
    };
    notes.fillContextMenu = [this](const QString& rowID, QMenu* menu) {
        if (rowID.startsWith(QLatin1String("n:"))) {
            const QList<ProactiveInboxItem> shown = displayedNotes();
            for (const ProactiveInboxItem& note : shown) {
                if (note.id == rowID.mid(2)) {
                    fillNoteContextMenu(note, menu);
                    return;
                }
            }
            return;
        }
        QTreeWidgetItem* item = m_notes->rowItem(rowID);
        if (!item)
            return;
        const QString noteID = item->data(0, VaultRowTree::idRole + 1).toString();
        //: Vault search context menu
        menu->addAction(tr("Open note"), this, [this, noteID] { openSearchHit(noteID); });
        //: Vault search open graph sheet
        menu->addAction(tr("Open in graph"), this, [this, noteID] {
            if (session())
                session()->setPendingPresentVaultGraphNoteID(noteID);
        });
    };
    m_notes->setActions(std::move(notes));
}

QList<ProactiveInboxItem> VaultNavigatorColumn::selectedNotes() const
{
    const bool listed = isSearchActive() || (session() && session()->showingRecentlyDeleted());
    const QList<ProactiveInboxItem> source = listed ? displayedNotes() : vaultVisibleNotes(m_values.items.value());
    QList<ProactiveInboxItem> notes;
    for (const ProactiveInboxItem& note : source) {
        if (m_listNoteSelection.contains(note.id))
            notes.append(note);
    }
    return notes;
}

void VaultNavigatorColumn::selectSingleNote(const std::optional<QString>& noteID)
{
    m_listNoteSelection.clear();
    if (noteID)
        m_listNoteSelection.insert(*noteID);
    m_listNoteAnchor = noteID;
    refreshRowHighlights();
    populateNoteList();
    updateBulkBar();
}

void VaultNavigatorColumn::handleNoteClick(const QString& noteID, Qt::KeyboardModifiers modifiers)
{
    const bool listed = isSearchActive() || (session() && session()->showingRecentlyDeleted());
    const QStringList ordered = listed ? m_lastDisplayedNoteIDs : outlineNoteIDs();
    const bool range = modifiers & rangeModifier;
    const bool toggle = modifiers & toggleModifier;
    QString openNoteID = noteID;
    bool done = false;
    if (range && m_listNoteAnchor) {
        const qsizetype anchorAt = ordered.indexOf(*m_listNoteAnchor);
        const qsizetype clickedAt = ordered.indexOf(noteID);
        if (anchorAt >= 0 && clickedAt >= 0) {
            const QStringList span = ordered.mid(std::min(anchorAt, clickedAt), std::abs(clickedAt - anchorAt) + 1);
            if (!toggle)
                m_listNoteSelection.clear();
            for (const QString& id : span)
                m_listNoteSelection.insert(id);
            done = true;
        }
    }
    if (!done && toggle) {
        if (!m_listNoteSelection.contains(noteID)) {
            m_listNoteSelection.insert(noteID);
            m_listNoteAnchor = noteID;
        } else if (m_listNoteSelection.size() == 1) {
            m_listNoteAnchor = noteID;
        } else {
            const std::optional<QString> previousAnchor = m_listNoteAnchor;
            m_listNoteSelection.remove(noteID);
            m_listNoteAnchor = noteID;
            openNoteID = previousAnchor && m_listNoteSelection.contains(*previousAnchor)
                ? *previousAnchor
                : *m_listNoteSelection.cbegin();
        }
        done = true;
    }
    if (!done) {
        m_listNoteSelection = {noteID};
        m_listNoteAnchor = noteID;
    }
    if (session() && session()->selectedNoteID() != openNoteID)
        session()->setSelectedNoteID(openNoteID);
    refreshRowHighlights();
    populateNoteList();
    updateBulkBar();
}

QString VaultNavigatorColumn::noteListIdentity() const
{
    if (!session())
        return QString();
    const QStringList parts{session()->showingRecentlyDeleted() ? QStringLiteral("deleted") : QStringLiteral("active"),
                            session()->selectedProjectID(), session()->selectedVaultFolderPath(),
                            session()->searchText().trimmed(),
                            VaultWorkspaceModes::rawValue(session()->vaultNoteSortMode())};
    QStringList ids;
    for (const ProactiveInboxItem& note : displayedNotes())
        ids.append(note.id);
    return parts.join(QChar(0x1F)) + QLatin1Char('#') + ids.join(QLatin1Char('|'));
}

QList<ProactiveInboxItem> VaultNavigatorColumn::contextMenuNotes(const ProactiveInboxItem& note) const
{
    if (m_listNoteSelection.size() > 1 && m_listNoteSelection.contains(note.id))
        return selectedNotes();
    return {note};
}

void VaultNavigatorColumn::fillNoteContextMenu(const ProactiveInboxItem& note, QMenu* menu)
{
    const QList<ProactiveInboxItem> notes = contextMenuNotes(note);
    if (session() && session()->showingRecentlyDeleted()) {
        //: Vault restore deleted note
        menu->addAction(tr("Restore"), this, [this, notes] {
            for (const ProactiveInboxItem& each : notes) {
                if (m_values.onRestore)
                    m_values.onRestore(each);
            }
            if (!notes.isEmpty())
                selectSingleNote(notes.first().id);
        });
        return;
    }
    menu->addAction(tr("Discuss"), this, [this, note] {
        if (m_values.onDiscuss)
            m_values.onDiscuss(note);
    });
    fillMoveMenu(notes, menu->addMenu(tr("Move")));
    menu->addAction(tr("Archive"), this, [this, notes] {
        for (const ProactiveInboxItem& each : notes) {
            if (m_values.onArchive)
                m_values.onArchive(each);
        }
    });
    menu->addSeparator();
    if (notes.size() < 2) {
        menu->addAction(tr("Delete"), this, [this, note] {
            if (m_values.onDelete)
                m_values.onDelete(note);
        });
    } else {
        menu->addAction(tr("Delete %1 Notes…").arg(qint64(notes.size())), this,
                        [this, notes] { setPendingBulkDeleteNotes(notes); });
    }
}

void VaultNavigatorColumn::fillMoveMenu(const QList<ProactiveInboxItem>& notes, QMenu* menu)
{
    const bool anyFiled =
        std::any_of(notes.cbegin(), notes.cend(), [](const ProactiveInboxItem& note) { return !note.projectID.isEmpty(); });
    if (anyFiled) {
        menu->addAction(tr("All Notes"), this, [this, notes] {
            for (const ProactiveInboxItem& note : notes) {
                if (!note.projectID.isEmpty() && m_values.onUnfile)
                    m_values.onUnfile(note);
            }
            if (session()) {
                session()->setSelectedProjectID(QString());
                session()->setSelectedVaultFolderPath(QString());
            }
        });
    }
    for (const CaptureProject& project : m_values.projects) {
        menu->addAction(project.name, this, [this, notes, project] {
            for (const ProactiveInboxItem& note : notes) {
                if (m_values.onMove)
                    m_values.onMove(note, project, QString());
            }
            if (session()) {
                session()->setSelectedProjectID(project.id);
                session()->setSelectedVaultFolderPath(QString());
            }
        });
    }
}

void VaultNavigatorColumn::fillOutlineRowContextMenu(const QString& rowID, QMenu* menu)
{
    if (rowID.startsWith(QLatin1String("n:"))) {
        if (const std::optional<ProactiveInboxItem> note = loadedCapture(rowID.mid(2)))
            fillNoteContextMenu(*note, menu);
        return;
    }
    if (rowID == QLatin1String(allNotesRowID) || rowID == QLatin1String(deletedRowID))
        return;
    QTreeWidgetItem* item = m_rail->rowItem(rowID);
    QString projectID;
    QString folderPath;
    if (rowID.startsWith(QLatin1String("p:"))) {
        projectID = rowID.mid(2);
    } else if (rowID.startsWith(QLatin1String("f:"))) {
        const QString rest = rowID.mid(2);
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        projectID = rest.left(colon);
        folderPath = rest.mid(colon + 1);
    } else {
        return;
    }
    const QString title = item ? item->text(0) : QString();
    const bool offersNewFolder = folderPath.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() <= 2;
    if (offersNewFolder) {
        menu->addAction(tr("New Folder…"), this, [this, projectID, folderPath] {
            if (session())
                session()->presentNewVaultFolderSheet(projectID, folderPath);
        });
    }
    if (!folderPath.isEmpty()) {
        if (offersNewFolder)
            menu->addSeparator();
        //: Vault: remove folder from project
        menu->addAction(tr("Delete Folder…"), this, [this, projectID, folderPath, title] {
            setVaultFolderDeleteContext(VaultFolderDeleteConfirmContext{projectID, folderPath, title});
        });
    } else {
        menu->addSeparator();
        //: Vault: remove entire project
        menu->addAction(tr("Delete Project…"), this, [this, projectID, title] {
            setVaultProjectDeleteContext(VaultProjectDeleteConfirmContext{projectID, title});
        });
    }
}

void VaultNavigatorColumn::populateNoteList()
{
    if (!m_notes || !session())
        return;
    if (isSearchActive() && !m_vaultRemoteSearchHits.isEmpty()) {
        populateSearchResults();
        return;
    }
    const QList<ProactiveInboxItem> notes = displayedNotes();
    const QString identity = noteListIdentity();
    const QColor accent = ThemeController::currentTheme().accent.base;
    const bool deleted = session()->showingRecentlyDeleted();
    if (identity != m_shownNoteListIdentity) {
        m_shownNoteListIdentity = identity;
        m_notes->clearRows();
        for (const ProactiveInboxItem& note : notes) {
            // Title, caption and tag line, each in its own font.
            QStringList lines{displayTitle(note), bodyDerivedTitle(note).value_or(QString())};
            if (!note.tags.isEmpty()) {
                QStringList tags;
                for (const QString& tag : note.tags.mid(0, 3))
                    tags.append(QLatin1Char('#') + tag);
                lines.append(tags.join(QLatin1Char(' ')));
            }
            QTreeWidgetItem* item = m_notes->addRow(QStringLiteral("n:") + note.id, lines.first());
            item->setData(0, VaultRowTree::noteLinesRole, lines);
            item->setData(0, Qt::AccessibleTextRole, vaultNoteRowVoiceOverLabel(note));
            //: Vault deleted note row hint
            item->setData(0, Qt::AccessibleDescriptionRole,
                          deleted ? tr("Restore this note.")
                                  //: Vault note row hint
                                  : tr("Opens this note in the editor."));
            item->setToolTip(0, tr("Click to select. Command-click or Shift-click to select more. Drag into a project or "
                                   "folder to move."));
            if (deleted) {
                //: Vault restore deleted note
                auto* restore = new QPushButton(tr("Restore"));
                //: Vault restore deleted note button
                restore->setAccessibleName(tr("Restore note"));
                connect(restore, &QPushButton::clicked, this, [this, note] {
                    if (m_values.onRestore)
                        m_values.onRestore(note);
                });
                m_notes->setItemWidget(item, 1, restore);
            }
        }
    }
    for (const ProactiveInboxItem& note : notes) {
        if (QTreeWidgetItem* item = m_notes->rowItem(QStringLiteral("n:") + note.id)) {
            item->setData(0, VaultRowTree::highlightRole,
                          m_listNoteSelection.contains(note.id) ? QVariant(withAlpha(accent, 0.12)) : QVariant());
        }
    }
}

void VaultNavigatorColumn::populateSearchResults()
{
    m_shownNoteListIdentity.clear();
    m_notes->clearRows();
    for (const VaultRemoteSearchNoteGroup& group : searchResultGroups()) {
        QTreeWidgetItem* header = m_notes->addRow(vaultSearchGroupRowPrefix + group.noteId, group.noteTitle);
        header->setFont(0, KavoFonts::callout(font(), true));
        header->setData(0, VaultRowTree::idRole + 1, group.noteId);
        for (const VaultRemoteSearchHitCell& hit : group.hits) {
            QString snippet;
            QVariantList segments;
            for (const VaultMentionSnippetSegment& segment : hit.segments) {
                snippet += segment.text;
                segments.append(QStringList{segment.role, segment.text});
            }
            QTreeWidgetItem* row = m_notes->addRow(vaultSearchHitRowPrefix + hit.identity(), snippet.simplified());
            row->setData(0, VaultRowTree::idRole + 1, hit.noteId);
            // Matched words sit on an accent background.
            row->setData(0, VaultRowTree::snippetSegmentsRole, segments);
            //: Vault remote search hit
            row->setData(0, Qt::AccessibleTextRole, tr("Open note from search"));
        }
    }
}

void VaultNavigatorColumn::updateBulkBar()
{
    const QList<ProactiveInboxItem> notes = selectedNotes();
    const bool shown = notes.size() >= 2;
    m_bulkBar->setVisible(shown);
    if (!shown)
        return;
    const bool deleted = session() && session()->showingRecentlyDeleted();
    m_bulkCount->setText(tr("%1 selected").arg(qint64(notes.size())));
    m_bulkRestore->setVisible(deleted);
    m_bulkMove->setVisible(!deleted);
    m_bulkDelete->setVisible(!deleted);
}

void VaultNavigatorColumn::openNote(const ProactiveInboxItem& note)
{
    if (session())
        session()->revealNote(note);
}
