#include "vault/VaultNavigatorColumn.h"

#include "activity/InboxItemWording.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleFocusHold.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceModes.h"
#include "vault/VaultWorkspaceSession.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QModelIndex>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QWidget>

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
    // An open unfiled note counts from its own row, though the rail marks All Notes for it.
    rail.keyboardRowID = [this] {
        if (const std::optional<QString> noteID = session() ? session()->selectedNoteID() : std::nullopt) {
            if (const QString rowID = QStringLiteral("n:") + *noteID; m_rail->rowIndex(rowID).isValid())
                return rowID;
        }
        return m_projectRailListSelection;
    };
    rail.onKeyboardSelect = [this](const QString& rowID) { selectRow(rowID); };
    // Return opens the row as a click does; on a note the keys then go into the note.
    rail.onActivateKey = [this](const QString& rowID) {
        handleRowClick(rowID, {});
        if (rowID.startsWith(QLatin1String("n:")))
            handOnKeysToNote(rowID.mid(2));
    };
    rail.onDeleteKey = [this](const QString& rowID) {
        if (rowID.startsWith(QLatin1String("n:"))) {
            if (const std::optional<ProactiveInboxItem> note = loadedCapture(rowID.mid(2)))
                deleteAsTheNoteMenuDoes(*note);
        }
    };
    m_rail->setActions(std::move(rail));
    m_rail->rowModel()->setDataProvider(
        [this](const VaultRowModel::Row& row, int column, int role) { return railRowData(row, column, role); });
    connect(m_rail, &VaultRowTree::rowExpansionChanged, this, [this](const QString& rowID, bool expanded) {
        if (!m_populatingRail)
            setOutlineRowExpansion(rowID, expanded);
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
        else if (const QModelIndex index = m_notes->rowIndex(rowID); index.isValid())
            openSearchHit(index.data(VaultRowModel::noteIDRole).toString());
    };
    // Return does what the row is described as doing: a deleted note is restored as by its
    // Restore button, any other row opens as a click opens it.
    notes.onActivateKey = [this, open = notes.onClick](const QString& rowID) {
        if (!rowID.startsWith(QLatin1String("n:")) || !session() || !session()->showingRecentlyDeleted()) {
            open(rowID, {});
            if (const std::optional<QString> opened = session() ? session()->selectedNoteID() : std::nullopt)
                handOnKeysToNote(*opened);
            return;
        }
        if (const qsizetype at = displayedNoteIDs().indexOf(rowID.mid(2)); at >= 0 && m_values.onRestore)
            m_values.onRestore(ProactiveInboxItem(shownNotes().at(at)));
    };
    notes.keyboardRowID = [this]() -> QString {
        const std::optional<QString> open = session() ? session()->selectedNoteID() : std::nullopt;
        return open ? QStringLiteral("n:") + *open : QString();
    };
    notes.onKeyboardSelect = [this](const QString& rowID) {
        if (rowID.startsWith(QLatin1String("n:")))
            handleNoteClick(rowID.mid(2), {});
    };
    notes.onDeleteKey = [this](const QString& rowID) {
        if (!rowID.startsWith(QLatin1String("n:")))
            return;
        if (const qsizetype at = displayedNoteIDs().indexOf(rowID.mid(2)); at >= 0)
            deleteAsTheNoteMenuDoes(ProactiveInboxItem(shownNotes().at(at)));
    };
    notes.fillContextMenu = [this](const QString& rowID, QMenu* menu) {
        if (rowID.startsWith(QLatin1String("n:"))) {
            const qsizetype at = displayedNoteIDs().indexOf(rowID.mid(2));
            if (at >= 0)
                fillNoteContextMenu(ProactiveInboxItem(shownNotes().at(at)), menu);
            return;
        }
        const QModelIndex index = m_notes->rowIndex(rowID);
        if (!index.isValid())
            return;
        const QString noteID = index.data(VaultRowModel::noteIDRole).toString();
        //: Vault search context menu
        menu->addAction(tr("Open note"), this, [this, noteID] { openSearchHit(noteID); });
        //: Vault search open graph sheet
        menu->addAction(tr("Open in graph"), this, [this, noteID] {
            if (session())
                session()->setPendingPresentVaultGraphNoteID(noteID);
        });
    };
    m_notes->setActions(std::move(notes));
    m_notes->rowModel()->setDataProvider(
        [this](const VaultRowModel::Row& row, int column, int role) { return noteRowData(row, column, role); });
}

void VaultNavigatorColumn::handOnKeysToNote(const QString& noteID)
{
    if (m_values.onOpenedByKeys && session() && session()->selectedNoteID() == noteID)
        m_values.onOpenedByKeys(noteID);
}

QList<ProactiveInboxItem> VaultNavigatorColumn::selectedNotes() const
{
    QList<ProactiveInboxItem> notes;
    if (m_listNoteSelection.isEmpty())
        return notes;
    const bool listed = isSearchActive() || (session() && session()->showingRecentlyDeleted());
    const VaultOrderedNotes source =
        listed ? shownNotes() : VaultOrderedNotes(vaultVisibleNotes(m_values.items.value()));
    // A few selected ids are compared as they are; only a large selection hashes every note's id.
    constexpr qsizetype fewSelected = 8;
    const QStringList few =
        m_listNoteSelection.size() <= fewSelected ? QStringList(m_listNoteSelection.values()) : QStringList();
    for (qsizetype i = 0; i < source.size(); ++i) {
        const ProactiveInboxItem& note = source.at(i);
        if (few.isEmpty() ? m_listNoteSelection.contains(note.id) : few.contains(note.id))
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
    const QStringList ordered = listed ? lastShownNoteIDs() : outlineNoteIDs();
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
    const QString deleteTitle = notes.size() < 2 ? tr("Delete") : tr("Delete %1 Notes…").arg(qint64(notes.size()));
    menu->addAction(deleteTitle, this, [this, notes] { deleteNotesAsTheMenuDoes(notes); });
}

void VaultNavigatorColumn::deleteAsTheNoteMenuDoes(const ProactiveInboxItem& note)
{
    // A deleted note is restored, not deleted again; its menu offers nothing else.
    if (!session() || !session()->showingRecentlyDeleted())
        deleteNotesAsTheMenuDoes(contextMenuNotes(note));
}

void VaultNavigatorColumn::deleteNotesAsTheMenuDoes(const QList<ProactiveInboxItem>& notes)
{
    if (notes.size() > 1)
        setPendingBulkDeleteNotes(notes);
    else if (!notes.isEmpty() && m_values.onDelete)
        m_values.onDelete(notes.first());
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
    const QString title = m_rail->rowIndex(rowID).data().toString();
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
    if (isSearchActive() && !m_serverSearch.hits().isEmpty()) {
        populateSearchResults();
        return;
    }
    const VaultOrderedNotes notes = shownNotes();
    const QStringList& ids = displayedNoteIDs();
    const bool deleted = session()->showingRecentlyDeleted();
    const QStringList parts{deleted ? QStringLiteral("deleted") : QStringLiteral("active"), session()->selectedProjectID(),
                            session()->selectedVaultFolderPath(), session()->searchText().trimmed(),
                            VaultWorkspaceModes::rawValue(session()->vaultNoteSortMode())};
    const bool sameRows = !m_listed.searchResults && parts == m_listed.noteParts && ids == m_listed.noteIDs;
    const bool notesChanged = !notes.isSameAs(m_listed.notes);
    m_listed.notes = notes;
    m_listed.notesDeleted = deleted;
    if (!sameRows) {
        m_listed.searchResults = false;
        m_listed.noteParts = parts;
        m_listed.noteIDs = ids;
        m_listed.searchRows.clear();
        keepFocusInNoteList();
        QList<VaultRowModel::Row> rows;
        rows.reserve(notes.size());
        // Titles are left null: the provider works each one out when its row is shown.
        for (qsizetype i = 0; i < notes.size(); ++i)
            rows.append(VaultRowModel::Row{QStringLiteral("n:") + ids.at(i), QString(), QString(), -1, int(i)});
        m_notes->rowModel()->setRows(std::move(rows));
        if (deleted) {
            // Deleted notes are few: each row gets its Restore button.
            for (qsizetype i = 0; i < notes.size(); ++i) {
                const ProactiveInboxItem& note = notes.at(i);
                //: Vault restore deleted note
                auto* restore = new QPushButton(tr("Restore"));
                //: Vault restore deleted note button
                restore->setAccessibleName(tr("Restore note"));
                connect(restore, &QPushButton::clicked, this, [this, note] {
                    if (m_values.onRestore)
                        m_values.onRestore(note);
                });
                // The view stretches a cell's widget over the whole cell: the button sits centred
                // in a box of its own, clear of the row's and the card's edges.
                auto* cell = new QWidget;
                auto* cellLayout = new QHBoxLayout(cell);
                cellLayout->setContentsMargins(4, 4, 10, 4);
                cellLayout->addWidget(restore, 0, Qt::AlignVCenter);
                m_notes->setIndexWidget(m_notes->rowIndex(QStringLiteral("n:") + note.id, 1), cell);
            }
        }
    } else if (notesChanged) {
        // The same rows show notes that may have changed.
        m_notes->rowModel()->rowsChanged();
    }
    const QColor accent = withAlpha(ThemeLookup::currentTheme().accent.base, 0.12);
    QHash<QString, QColor> highlights;
    QSet<QString> chosen;
    for (const QString& noteID : std::as_const(m_listNoteSelection)) {
        highlights.insert(QStringLiteral("n:") + noteID, accent);
        chosen.insert(QStringLiteral("n:") + noteID);
    }
    m_notes->rowModel()->setHighlights(highlights);
    m_notes->setChosenRows(chosen);
}

QVariant VaultNavigatorColumn::noteRowData(const VaultRowModel::Row& row, int column, int role) const
{
    if (column != 0 || row.source < 0)
        return {};
    if (m_listed.searchResults) {
        if (row.source >= m_listed.searchRows.size())
            return {};
        const VaultNavigatorListedRows::SearchRow& entry = m_listed.searchRows.at(row.source);
        if (role == VaultRowModel::noteIDRole)
            return entry.noteID;
        if (entry.header)
            return role == Qt::FontRole ? QVariant::fromValue(KavoFonts::callout(font(), true)) : QVariant();
        if (role == VaultRowTree::snippetSegmentsRole)
            return entry.segments;
        //: Vault remote search hit
        return role == Qt::AccessibleTextRole ? QVariant(tr("Open note from search")) : QVariant();
    }
    if (row.source >= m_listed.notes.size())
        return {};
    const ProactiveInboxItem& note = m_listed.notes.at(row.source);
    switch (role) {
    case Qt::DisplayRole:
        return displayTitle(note);
    case VaultRowTree::noteLinesRole: {
        // Title, caption and tag line, each in its own font.
        QStringList lines{displayTitle(note), bodyDerivedTitle(note).value_or(QString())};
        if (!note.tags.isEmpty()) {
            QStringList tags;
            for (const QString& tag : note.tags.mid(0, 3))
                tags.append(QLatin1Char('#') + tag);
            lines.append(tags.join(QLatin1Char(' ')));
        }
        return lines;
    }
    case Qt::AccessibleTextRole:
        return vaultNoteRowVoiceOverLabel(note);
    case Qt::AccessibleDescriptionRole:
        //: Vault deleted note row hint
        return m_listed.notesDeleted ? tr("Restore this note.")
                                    //: Vault note row hint
                                    : tr("Opens this note in the editor.");
    case Qt::ToolTipRole:
        return tr("Click to select. Ctrl-click or Shift-click to select more. Drag into a project or folder to move.");
    default:
        return {};
    }
}

void VaultNavigatorColumn::keepFocusInNoteList()
{
    // A row's Restore button holding the keys goes with its row: the keys stay in the list
    // rather than going on to the next control of the window.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus != m_notes && m_notes->isAncestorOf(focus)) {
        AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::IfMoved);
        m_notes->setFocus(Qt::OtherFocusReason);
    }
}

void VaultNavigatorColumn::populateSearchResults()
{
    keepFocusInNoteList();
    m_listed.searchResults = true;
    m_listed.noteParts.clear();
    m_listed.noteIDs.clear();
    m_listed.notes = VaultOrderedNotes();
    m_listed.searchRows.clear();
    QList<VaultRowModel::Row> rows;
    for (const VaultRemoteSearchNoteGroup& group : searchResultGroups()) {
        rows.append(VaultRowModel::Row{vaultSearchGroupRowPrefix + group.noteId, group.noteTitle, QString(), -1,
                     int(m_listed.searchRows.size())});
        m_listed.searchRows.append(VaultNavigatorListedRows::SearchRow{group.noteId, {}, true});
        for (const VaultRemoteSearchHitCell& hit : group.hits) {
            QString snippet;
            QVariantList segments;
            for (const VaultMentionSnippetSegment& segment : hit.segments) {
                snippet += segment.text;
                segments.append(QStringList{segment.role, segment.text});
            }
            rows.append(VaultRowModel::Row{vaultSearchHitRowPrefix + hit.identity(), snippet.simplified(), QString(), -1,
                         int(m_listed.searchRows.size())});
            // Matched words sit on an accent background.
            m_listed.searchRows.append(VaultNavigatorListedRows::SearchRow{hit.noteId, segments, false});
        }
    }
    m_notes->rowModel()->setRows(std::move(rows));
    m_notes->rowModel()->setHighlights({});
    m_notes->setChosenRows({});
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
