#include "vault/VaultNavigatorColumn.h"

#include "vault/VaultNoteOrdering.h"
#include "vault/VaultWorkspaceSession.h"

#include <QFuture>
#include <QLocale>
#include <QSet>
#include <QShowEvent>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrentRun>

#include <chrono>
#include <memory>
#include <utility>

namespace {

const QString vaultProjectRowPrefix = QStringLiteral("p:");
const QString vaultFolderRowPrefix = QStringLiteral("f:");
const QString vaultNoteRowPrefix = QStringLiteral("n:");

QStringList vaultOrderedNoteIDs(const VaultOrderedNotes& notes)
{
    QStringList ids;
    ids.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        ids.append(notes.at(i).id);
    return ids;
}

bool vaultSameNoteIDs(const VaultOrderedNotes& a, const VaultOrderedNotes& b)
{
    if (a.isSameAs(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).id != b.at(i).id)
            return false;
    }
    return true;
}

constexpr std::chrono::milliseconds vaultNoteSortKeysAheadPause{150};

// Runs on a worker over its own copy of the notes; gives up once the list it was made for went.
std::shared_ptr<VaultNoteSortKeys> vaultNoteSortKeysMadeAhead(QList<ProactiveInboxItem> notes,
                                                              VaultNoteSortMode shownMode, QLocale locale,
                                                              std::weak_ptr<VaultNoteSortKeys> madeFor)
{
    auto ahead = std::make_shared<VaultNoteSortKeys>(std::move(notes));
    ahead->prepareAhead(shownMode, locale, [&madeFor] { return madeFor.expired(); });
    return ahead;
}

QCoro::Task<> vaultMakeNoteSortKeysAhead(CancelToken token, std::weak_ptr<VaultNoteSortKeys> madeFor,
                                         VaultNoteSortMode shownMode)
{
    // Once the list has settled and the window is idle: a worker reading the same notes while
    // the outline is built slows the build, and lists that follow each other quickly need none.
    co_await token.sleep(vaultNoteSortKeysAheadPause);
    // Only the worker's copy of the notes is held meanwhile, so a newer list frees this one.
    QList<ProactiveInboxItem> notes;
    if (const std::shared_ptr<VaultNoteSortKeys> keys = madeFor.lock())
        notes = keys->notes();
    if (notes.isEmpty())
        co_return;
    QFuture<std::shared_ptr<VaultNoteSortKeys>> making =
        QtConcurrent::run(&vaultNoteSortKeysMadeAhead, notes, shownMode, QLocale(), madeFor);
    const std::shared_ptr<VaultNoteSortKeys> ahead = co_await token.future(std::move(making));
    // Dropped when a newer list came meanwhile; kinds a sort made meanwhile stay as they are.
    if (const std::shared_ptr<VaultNoteSortKeys> current = madeFor.lock())
        current->takeAhead(*ahead);
}

} // namespace

bool VaultNavigatorColumn::sameNoteList(const QList<ProactiveInboxItem>& a, const QList<ProactiveInboxItem>& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

VaultWorkspaceSession* VaultNavigatorColumn::session() const
{
    return m_values.session.data();
}

void VaultNavigatorColumn::connectSessionHandlers()
{
    m_lastItemCount = m_values.items.value().size();
    m_lastShownNotes = shownNotes();
    VaultWorkspaceSession* shared = session();
    if (!shared)
        return;
    connect(shared, &VaultWorkspaceSession::pendingLibrarySearchOpenChanged, this, [this] {
        if (session()->pendingLibrarySearchOpen())
            m_pendingLibrarySearchLoadAttempts = 0;
        handlePendingOpenRequest();
    });
    connect(shared, &VaultWorkspaceSession::selectedProjectIDChanged, this, [this] {
        const QString projectID = session()->selectedProjectID();
        if (!isSelectedNoteInProject(projectID))
            session()->setSelectedNoteID(std::nullopt);
        if (m_values.onLoad)
            m_values.onLoad(projectID);
        refreshSearch();
        syncRailSelectionLater();
    });
    connect(shared, &VaultWorkspaceSession::selectedVaultFolderPathChanged, this, [this] {
        deselectNoteOutsideFolder();
        syncRailSelectionLater();
    });
    connect(shared, &VaultWorkspaceSession::selectedNoteIDChanged, this, [this] {
        // The multi-selection follows the open note.
        const std::optional<QString> noteID = session()->selectedNoteID();
        if (noteID && !m_listNoteSelection.contains(*noteID))
            selectListNote(*noteID);
        else if (!noteID && !m_listNoteSelection.isEmpty())
            clearListSelection();
        syncRailSelectionLater();
    });
    for (auto signal : {&VaultWorkspaceSession::vaultProjectSortModeChanged,
                        &VaultWorkspaceSession::vaultNoteSortModeChanged}) {
        connect(shared, signal, this, [this] {
            rebuildOutlineIfNeeded();
            updateHeaderTools();
        });
    }
    connect(shared, &VaultWorkspaceSession::searchTextChanged, this, &VaultNavigatorColumn::scheduleServerSearch);
    connect(shared, &VaultWorkspaceSession::showNewProjectSheetChanged, this, [this] {
        if (session()->showNewProjectSheet())
            presentNewProjectSheet();
    });
    connect(shared, &VaultWorkspaceSession::showNewVaultFolderSheetChanged, this, [this] {
        if (session()->showNewVaultFolderSheet())
            presentNewFolderSheet();
    });
    // Everything the displayed notes are computed from.
    for (auto signal : {&VaultWorkspaceSession::selectedProjectIDChanged,
                        &VaultWorkspaceSession::selectedVaultFolderPathChanged,
                        &VaultWorkspaceSession::showingRecentlyDeletedChanged,
                        &VaultWorkspaceSession::vaultNoteSortModeChanged, &VaultWorkspaceSession::searchTextChanged})
        connect(shared, signal, this, &VaultNavigatorColumn::displayedNotesMaybeChanged);
    connect(shared, &VaultWorkspaceSession::showingRecentlyDeletedChanged, this, &VaultNavigatorColumn::updateBody);
    connect(shared, &VaultWorkspaceSession::searchTextChanged, this, &VaultNavigatorColumn::updateBody);
}

void VaultNavigatorColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyLayoutLook();
    rebuildOutlineIfNeeded();
    if (!event->spontaneous())
        QTimer::singleShot(0, this, &VaultNavigatorColumn::runStartup);
}

void VaultNavigatorColumn::runStartup()
{
    if (!session())
        return;
    loadCollapsedFolderIDs();
    rebuildOutlineIfNeeded();
    syncRailSelection();
    handlePendingOpenRequest();
    reconcileSelectionWithProjects();
    if (!session()->pendingLibrarySearchOpen() && m_values.onLoad)
        m_values.onLoad(session()->selectedProjectID());
    if (isSearchActive())
        scheduleServerSearch();
}

bool VaultNavigatorColumn::isSearchActive() const
{
    return session() && !session()->searchText().trimmed().isEmpty() && !session()->showingRecentlyDeleted();
}

std::optional<ProactiveInboxItem> VaultNavigatorColumn::loadedCapture(const QString& noteID) const
{
    // A named const list: looping over the handed-back one would copy every note first.
    const QList<ProactiveInboxItem> items = m_values.items.value();
    for (const ProactiveInboxItem& item : items) {
        if (item.id == noteID && item.itemType == QLatin1String("capture"))
            return item;
    }
    return std::nullopt;
}

bool VaultNavigatorColumn::isSelectedNoteInProject(const QString& projectID) const
{
    if (!session() || !session()->selectedNoteID())
        return false;
    const std::optional<ProactiveInboxItem> note = loadedCapture(*session()->selectedNoteID());
    return note && note->projectID == projectID;
}

void VaultNavigatorColumn::clearListSelection()
{
    m_listNoteSelection.clear();
    m_listNoteAnchor.reset();
    refreshRowHighlights();
    populateNoteList();
    updateBulkBar();
}

void VaultNavigatorColumn::selectListNote(const QString& noteID)
{
    m_listNoteSelection = {noteID};
    m_listNoteAnchor = noteID;
    refreshRowHighlights();
    populateNoteList();
    updateBulkBar();
}

void VaultNavigatorColumn::deselectNoteOutsideFolder()
{
    if (!session())
        return;
    const QString folder = vaultFolderPathTrimmed(session()->selectedVaultFolderPath());
    if (folder.isEmpty() || !session()->selectedNoteID())
        return;
    const std::optional<ProactiveInboxItem> note = loadedCapture(*session()->selectedNoteID());
    if (!note || vaultFolderPathTrimmed(note->section) == folder)
        return;
    session()->setSelectedNoteID(std::nullopt);
    clearListSelection();
}

void VaultNavigatorColumn::reconcileSelectionWithProjects()
{
    if (!session() || session()->pendingLibrarySearchOpen())
        return;
    const QString projectID = session()->selectedProjectID();
    const CaptureProject* selected = nullptr;
    for (const CaptureProject& project : m_values.projects) {
        if (project.id == projectID)
            selected = &project;
    }
    if (!projectID.isEmpty() && !selected) {
        session()->setSelectedProjectID(QString());
        session()->setSelectedVaultFolderPath(QString());
    }
    const QString folder = vaultFolderPathTrimmed(session()->selectedVaultFolderPath());
    if (selected && !folder.isEmpty() && !selected->vaultFolderPathsWithAncestors().contains(folder))
        session()->setSelectedVaultFolderPath(QString());
    if (!session()->selectedNoteID() && vaultFolderPathTrimmed(session()->selectedVaultFolderPath()).isEmpty()) {
        const VaultOrderedNotes& notes = shownNotes();
        if (!notes.isEmpty())
            session()->setSelectedNoteID(QString(notes.at(0).id));
    }
}

void VaultNavigatorColumn::handlePendingOpenRequest()
{
    if (!session() || !session()->pendingLibrarySearchOpen())
        return;
    const VaultWorkspaceSession::LibrarySearchOpen request = *session()->pendingLibrarySearchOpen();
    const QString noteID = request.noteID.trimmed();
    if (noteID.isEmpty()) {
        session()->setPendingLibrarySearchOpen(std::nullopt);
        m_pendingLibrarySearchLoadAttempts = 0;
        return;
    }
    if (const std::optional<ProactiveInboxItem> note = loadedCapture(request.noteID)) {
        session()->setPendingLibrarySearchOpen(std::nullopt);
        m_pendingLibrarySearchLoadAttempts = 0;
        session()->setSelectedProjectID(note->projectID);
        session()->setSelectedVaultFolderPath(note->section);
        session()->setSelectedNoteID(note->id);
        selectListNote(note->id);
        syncRailSelection();
        return;
    }
    if (!m_values.items.value().isEmpty()) {
        session()->setPendingLibrarySearchOpen(std::nullopt);
        m_pendingLibrarySearchLoadAttempts = 0;
        return;
    }
    if (m_pendingLibrarySearchLoadAttempts > 1) {
        session()->setPendingLibrarySearchOpen(std::nullopt);
        m_pendingLibrarySearchLoadAttempts = 0;
        return;
    }
    ++m_pendingLibrarySearchLoadAttempts;
    const QString projectID = request.projectID.trimmed();
    if (!projectID.isEmpty() && projectID != session()->selectedProjectID()) {
        // The project change loads that project itself; loading here as well would count twice.
        session()->setSelectedProjectID(projectID);
        session()->setSelectedVaultFolderPath(QString());
        return;
    }
    if (!projectID.isEmpty())
        session()->setSelectedVaultFolderPath(QString());
    if (m_values.onLoad)
        m_values.onLoad(projectID);
}

void VaultNavigatorColumn::syncRailSelection()
{
    const QString rowID = outlineSelectionID();
    if (rowID == m_projectRailListSelection)
        return;
    m_projectRailUserPick.reset();
    // Only the rail follows here: the session already holds this selection, and applying the
    // row would close an unfiled note, which the rail shows as All Notes.
    m_projectRailListSelection = rowID;
    refreshRowHighlights();
}

void VaultNavigatorColumn::syncRailSelectionLater()
{
    QTimer::singleShot(0, this, &VaultNavigatorColumn::syncRailSelection);
}

bool VaultNavigatorColumn::noteMatchesSearch(const ProactiveInboxItem& note) const
{
    const QString text = session() ? session()->searchText().trimmed() : QString();
    if (text.isEmpty())
        return true;
    return note.content.contains(text, Qt::CaseInsensitive) || note.body.contains(text, Qt::CaseInsensitive)
        || note.tags.join(QLatin1Char(' ')).contains(text, Qt::CaseInsensitive);
}

QList<ProactiveInboxItem> VaultNavigatorColumn::displayedNotes() const
{
    if (!session())
        return {};
    const VaultOrderedNotes& notes = shownNotes();
    if (!m_noteCaches.displayed.list)
        m_noteCaches.displayed.list = notes.toList();
    return *m_noteCaches.displayed.list;
}

const VaultOrderedNotes& VaultNavigatorColumn::shownNotes() const
{
    static const VaultOrderedNotes none;
    if (!session())
        return none;
    const bool deleted = session()->showingRecentlyDeleted();
    const QList<ProactiveInboxItem> source = deleted ? m_values.deletedItems : m_values.items.value();
    // The search text filters Recently Deleted only; the other lists are the server's to search.
    const QString searchText = deleted ? session()->searchText().trimmed() : QString();
    const QString projectID = session()->selectedProjectID();
    const QString folderPath = session()->selectedVaultFolderPath();
    const VaultNoteSortMode sortMode = session()->vaultNoteSortMode();
    VaultNavigatorNoteCaches::DisplayedNotes& cache = m_noteCaches.displayed;
    if (cache.valid && sameNoteList(cache.source, source) && cache.deleted == deleted
        && cache.projectID == projectID && cache.folderPath == folderPath && cache.searchText == searchText
        && cache.sortMode == sortMode)
        return cache.notes;
    if (deleted) {
        QList<ProactiveInboxItem> matching;
        for (const ProactiveInboxItem& item : source) {
            if (item.itemType == QLatin1String("capture") && noteMatchesSearch(item))
                matching.append(item);
        }
        QList<int> order = vaultSortedNoteOrder(matching, sortMode);
        cache.notes = VaultOrderedNotes(std::move(matching), std::move(order));
    } else if (projectID.isEmpty()) {
        cache.notes = sortedVisibleNotes();
    } else {
        // Picking from the sorted notes keeps their order.
        const VaultOrderedNotes& sorted = sortedVisibleNotes();
        QList<int> picked;
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            const ProactiveInboxItem& note = sorted.at(i);
            if (note.projectID == projectID && session()->noteMatchesSelectedFolder(note))
                picked.append(sorted.positionAt(i));
        }
        cache.notes = VaultOrderedNotes(sorted.notes(), std::move(picked));
    }
    cache.valid = true;
    cache.source = source;
    cache.deleted = deleted;
    cache.projectID = projectID;
    cache.folderPath = folderPath;
    cache.searchText = searchText;
    cache.sortMode = sortMode;
    cache.list.reset();
    cache.ids.reset();
    ++cache.computeCount;
    return cache.notes;
}

const VaultOrderedNotes& VaultNavigatorColumn::sortedVisibleNotes() const
{
    const QList<ProactiveInboxItem> source = m_values.items.value();
    const VaultNoteSortMode sortMode = session() ? session()->vaultNoteSortMode() : VaultNoteSortMode::serverOrder;
    VaultNavigatorNoteCaches::SortedNotes& cache = m_noteCaches.sortedVisible;
    const bool newList = !cache.valid || !sameNoteList(cache.source, source);
    if (newList || cache.sortMode != sortMode) {
        cache.valid = true;
        cache.source = source;
        cache.sortMode = sortMode;
        if (newList) {
            const QList<ProactiveInboxItem> visible = vaultVisibleNotes(source);
            QStringList rowIDs;
            rowIDs.reserve(visible.size());
            for (const ProactiveInboxItem& note : visible)
                rowIDs.append(vaultNoteRowPrefix + note.id);
            cache.visibleRowIDs = std::move(rowIDs);
            // The old list's keys (up to three kinds of ten thousand) are freed on the pool.
            if (cache.sortKeys)
                QThreadPool::globalInstance()->start([old = std::move(cache.sortKeys)]() mutable { old.reset(); });
            cache.sortKeys = std::make_shared<VaultNoteSortKeys>(visible);
            cache.places = std::make_shared<VaultOutlineNotePlaces>(visible);
        }
        // Only positions change with the order: the notes stay in the one visible list.
        cache.notes = VaultOrderedNotes(cache.sortKeys->notes(), cache.sortKeys->order(sortMode));
        // The other orders' keys are made ahead, so a later sort by one of them finds them ready.
        if (newList && !cache.notes.isEmpty()) {
            const std::weak_ptr<VaultNoteSortKeys> madeFor = cache.sortKeys;
            m_noteSortKeysAhead.start([madeFor, sortMode](CancelToken token) {
                return vaultMakeNoteSortKeysAhead(std::move(token), madeFor, sortMode);
            });
        }
    }
    return cache.notes;
}

int VaultNavigatorColumn::noteSortKeyWorkCount() const
{
    const std::shared_ptr<VaultNoteSortKeys>& keys = m_noteCaches.sortedVisible.sortKeys;
    return keys ? keys->preparedCount() + keys->sortedCount() : 0;
}

int VaultNavigatorColumn::noteSortKeysTakenAhead() const
{
    const std::shared_ptr<VaultNoteSortKeys>& keys = m_noteCaches.sortedVisible.sortKeys;
    return keys ? keys->takenCount() : 0;
}

const QStringList& VaultNavigatorColumn::displayedNoteIDs() const
{
    // Brings the cache up to date first.
    const VaultOrderedNotes& notes = shownNotes();
    if (!m_noteCaches.displayed.ids)
        m_noteCaches.displayed.ids = vaultOrderedNoteIDs(notes);
    return *m_noteCaches.displayed.ids;
}

const QStringList& VaultNavigatorColumn::lastShownNoteIDs() const
{
    if (!m_lastShownNoteIDs)
        m_lastShownNoteIDs = vaultOrderedNoteIDs(m_lastShownNotes);
    return *m_lastShownNoteIDs;
}

bool VaultNavigatorColumn::wasShown(const QString& noteID) const
{
    for (qsizetype i = 0; i < m_lastShownNotes.size(); ++i) {
        if (m_lastShownNotes.at(i).id == noteID)
            return true;
    }
    return false;
}

QString VaultNavigatorColumn::outlineSelectionID() const
{
    if (!session())
        return QString::fromLatin1(allNotesRowID);
    if (session()->showingRecentlyDeleted())
        return QString::fromLatin1(deletedRowID);
    const QString projectID = session()->selectedProjectID();
    if (projectID.isEmpty())
        return QString::fromLatin1(allNotesRowID);
    if (session()->selectedNoteID()) {
        const std::optional<ProactiveInboxItem> note = loadedCapture(*session()->selectedNoteID());
        if (note && note->projectID == projectID)
            return vaultNoteRowPrefix + note->id;
    }
    if (!session()->selectedVaultFolderPath().isEmpty())
        return vaultFolderRowPrefix + projectID + QLatin1Char(':') + session()->selectedVaultFolderPath();
    return vaultProjectRowPrefix + projectID;
}

void VaultNavigatorColumn::applyRailSelection(const QString& rowID)
{
    VaultWorkspaceSession* shared = session();
    if (!shared)
        return;
    m_serverSearch.pending().cancel();
    const bool nothingSelected = shared->selectedProjectID().isEmpty()
        && shared->selectedVaultFolderPath().isEmpty() && !shared->selectedNoteID();
    if (rowID == QLatin1String(deletedRowID)) {
        if (!(shared->showingRecentlyDeleted() && nothingSelected)) {
            shared->setShowingRecentlyDeleted(true);
            shared->setSelectedProjectID(QString());
            shared->setSelectedVaultFolderPath(QString());
            shared->setSelectedNoteID(std::nullopt);
        }
        resetServerSearch();
        updateBody();
        if (m_values.onLoadDeleted)
            m_values.onLoadDeleted();
        return;
    }
    if (rowID == QLatin1String(allNotesRowID)) {
        shared->setShowingRecentlyDeleted(false);
        if (nothingSelected)
            return;
        shared->setSelectedProjectID(QString());
        shared->setSelectedVaultFolderPath(QString());
        shared->setSelectedNoteID(std::nullopt);
        refreshSearch();
        return;
    }
    if (rowID.startsWith(vaultProjectRowPrefix)) {
        shared->setShowingRecentlyDeleted(false);
        const QString projectID = rowID.mid(vaultProjectRowPrefix.size());
        if (shared->selectedProjectID() == projectID && shared->selectedVaultFolderPath().isEmpty()
            && !shared->selectedNoteID())
            return;
        shared->setSelectedProjectID(projectID);
        shared->setSelectedVaultFolderPath(QString());
        shared->setSelectedNoteID(std::nullopt);
        refreshSearch();
        return;
    }
    if (rowID.startsWith(vaultFolderRowPrefix)) {
        shared->setShowingRecentlyDeleted(false);
        const QString rest = rowID.mid(vaultFolderRowPrefix.size());
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        const QString projectID = rest.left(colon);
        const QString folder = rest.mid(colon + 1);
        if (shared->selectedProjectID() == projectID && shared->selectedVaultFolderPath() == folder
            && !shared->selectedNoteID())
            return;
        shared->setSelectedProjectID(projectID);
        shared->setSelectedVaultFolderPath(folder);
        shared->setSelectedNoteID(std::nullopt);
        refreshSearch();
        return;
    }
    if (rowID.startsWith(vaultNoteRowPrefix)) {
        shared->setShowingRecentlyDeleted(false);
        const std::optional<ProactiveInboxItem> note = loadedCapture(rowID.mid(vaultNoteRowPrefix.size()));
        if (!note)
            return;
        const QString folder = vaultFolderPathTrimmed(note->section);
        if (shared->selectedProjectID() == note->projectID && shared->selectedVaultFolderPath() == folder
            && shared->selectedNoteID() == note->id)
            return;
        shared->setSelectedProjectID(note->projectID);
        shared->setSelectedVaultFolderPath(folder);
        shared->setSelectedNoteID(note->id);
        refreshSearch();
        return;
    }
    refreshSearch();
}

void VaultNavigatorColumn::setProjectRailListSelection(const QString& rowID)
{
    if (rowID == m_projectRailListSelection)
        return;
    if (m_projectRailUserPick && *m_projectRailUserPick != rowID) {
        if (m_projectRailUserPick->startsWith(vaultNoteRowPrefix) && rowID.startsWith(vaultFolderRowPrefix))
            return;
        m_projectRailUserPick.reset();
    }
    m_projectRailListSelection = rowID;
    refreshRowHighlights();
    applyRailSelection(rowID);
}

void VaultNavigatorColumn::selectRow(const QString& rowID)
{
    m_projectRailUserPick = rowID;
    applyRailSelection(rowID);
    if (rowID.startsWith(vaultNoteRowPrefix))
        selectListNote(rowID.mid(vaultNoteRowPrefix.size()));
    else
        clearListSelection();
    if (m_projectRailListSelection != rowID)
        setProjectRailListSelection(rowID);
}

void VaultNavigatorColumn::refreshSearch()
{
    if (isSearchActive())
        scheduleServerSearch();
}

void VaultNavigatorColumn::displayedNotesMaybeChanged()
{
    // The ids are compared in place: a sort or a new list need not copy ten thousand of them.
    // The same ids from a new list keep their copies, but not the old list.
    const VaultOrderedNotes& shown = shownNotes();
    const bool same = vaultSameNoteIDs(shown, m_lastShownNotes);
    m_lastShownNotes = shown;
    if (same)
        return;
    m_lastShownNoteIDs.reset();
    reconcileListSelection();
    updateBody();
}

void VaultNavigatorColumn::reconcileListSelection()
{
    if (!session())
        return;
    if (session()->pendingLibrarySearchOpen()) {
        handlePendingOpenRequest();
        return;
    }
    if (m_values.isLoading)
        return;
    // A few selected ids are looked up in the shown ones; only a large selection hashes them all.
    constexpr qsizetype fewSelected = 8;
    QSet<QString> shownSet;
    if (m_listNoteSelection.size() > fewSelected)
        shownSet = QSet<QString>(lastShownNoteIDs().cbegin(), lastShownNoteIDs().cend());
    const auto shown = [&](const QString& noteID) {
        return shownSet.isEmpty() ? wasShown(noteID) : shownSet.contains(noteID);
    };
    m_listNoteSelection.removeIf([&](const QString& noteID) { return !shown(noteID); });
    const std::optional<QString> selected = session()->selectedNoteID();
    if (!selected)
        return;
    if (m_listNoteSelection.contains(*selected))
        return;
    if (shown(*selected)) {
        selectListNote(*selected);
        return;
    }
    session()->setSelectedNoteID(std::nullopt);
    clearListSelection();
}

void VaultNavigatorColumn::itemsChanged()
{
    const qsizetype count = m_values.items.value().size();
    if (count != m_lastItemCount) {
        m_lastItemCount = count;
        handlePendingOpenRequest();
    }
    rebuildOutlineIfNeeded();
    updateBody();
    displayedNotesMaybeChanged();
}

void VaultNavigatorColumn::setProjects(const QList<CaptureProject>& projects)
{
    m_values.projects = projects;
    updateBody();
    QTimer::singleShot(0, this, [this] {
        rebuildOutlineIfNeeded();
        handlePendingOpenRequest();
        reconcileSelectionWithProjects();
        syncRailSelection();
    });
}

void VaultNavigatorColumn::setDeletedItems(const QList<ProactiveInboxItem>& items)
{
    m_values.deletedItems = items;
    displayedNotesMaybeChanged();
    updateBody();
}
