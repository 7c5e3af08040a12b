#include "vault/VaultNavigatorColumn.h"

#include "activity/InboxItemWording.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "design/KeyboardFocusRing.h"
#include "design/MenuToolButton.h"
#include "design/MotionContextProvider.h"
#include "design/PaperTextFieldStyle.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleFocusHold.h"
#include "vault/VaultHeaderRowLayout.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceModes.h"
#include "vault/VaultWorkspaceSession.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

VaultNavigatorColumn::VaultNavigatorColumn(Values values, QWidget* parent)
    : QWidget(parent), m_values(std::move(values))
{
    setObjectName(QStringLiteral("VaultNavigatorColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(buildHeaderRow());
    buildSearchFieldAndBanner(layout);

    // The search items and states of the note list body.
    m_wikilinkRow = new QWidget(this);
    auto* wikilink = new QHBoxLayout(m_wikilinkRow);
    wikilink->setContentsMargins(12, 0, 12, 0);
    wikilink->setSpacing(6);
    m_wikilinkHint = new QLabel(m_wikilinkRow);
    m_wikilinkHint->setTextFormat(Qt::PlainText);
    m_wikilinkHint->setWordWrap(true);
    m_wikilinkHint->setFont(KavoFonts::caption2(font()));
    m_wikilinkButton = new QPushButton(m_wikilinkRow);
    m_wikilinkButton->setFlat(true);
    m_wikilinkButton->setCursor(Qt::PointingHandCursor);
    m_wikilinkButton->setFont(KavoFonts::caption(font()));
    wikilink->addWidget(m_wikilinkHint);
    wikilink->addWidget(m_wikilinkButton);
    wikilink->addStretch(1);
    layout->addWidget(m_wikilinkRow);

    m_searchHeader = new QWidget(this);
    auto* searchHeader = new QHBoxLayout(m_searchHeader);
    searchHeader->setContentsMargins(12, 0, 12, 0);
    searchHeader->setSpacing(8);
    m_searchHeaderText = new QLabel(m_searchHeader);
    m_searchHeaderText->setTextFormat(Qt::PlainText);
    m_searchHeaderText->setFont(KavoFonts::caption2(font()));
    //: Vault search semantic toggle
    m_semanticSwitch = new QCheckBox(tr("Related"), m_searchHeader);
    m_semanticSwitch->setFont(KavoFonts::caption2(font()));
    //: Vault semantic search toggle help
    m_semanticSwitch->setToolTip(tr("Include related notes (semantic search)"));
    //: Vault semantic search toggle accessibility
    m_semanticSwitch->setAccessibleName(tr("Include related notes"));
    m_semanticSwitch->setChecked(vaultSearchSemanticEnabled());
    connect(m_semanticSwitch, &QCheckBox::toggled, this, &VaultNavigatorColumn::setVaultSearchSemanticEnabled);
    searchHeader->addWidget(m_searchHeaderText, 1);
    searchHeader->addWidget(m_semanticSwitch);
    layout->addWidget(m_searchHeader);
    //: Vault search scan cap warning
    m_searchScanNotice = new QLabel(
        tr("Search scanned the newest notes only. Try again after notes finish indexing."), this);
    m_searchErrorText = new QLabel(this);
    m_deletedErrorText = new QLabel(this);
    for (QLabel* label : {m_searchScanNotice, m_searchErrorText, m_deletedErrorText}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setContentsMargins(12, 0, 12, 0);
        label->setFont(KavoFonts::caption2(font()));
        layout->addWidget(label);
    }

    m_outlineArea.loadMore = new QPushButton(tr("Load more"), this);
    m_outlineArea.loadMore->setFlat(true);
    m_outlineArea.loadMore->setFont(KavoFonts::caption(font(), true));
    connect(m_outlineArea.loadMore, &QPushButton::clicked, this, [this] {
        if (m_values.onLoadMore)
            m_values.onLoadMore();
    });
    m_outlineArea.loadMoreRow = new QWidget(this);
    auto* loadMoreRow = new QHBoxLayout(m_outlineArea.loadMoreRow);
    loadMoreRow->setContentsMargins(12, 0, 12, 0);
    loadMoreRow->setSpacing(8);
    m_outlineArea.loadMoreSymbol = new QLabel(m_outlineArea.loadMoreRow);
    loadMoreRow->addWidget(m_outlineArea.loadMoreSymbol, 0, Qt::AlignVCenter);
    //: Vault list truncation warning
    auto* truncation = new QLabel(tr("Showing the newest notes. Older notes are hidden until you load more."),
                                  m_outlineArea.loadMoreRow);
    truncation->setObjectName(QStringLiteral("VaultTruncationText"));
    truncation->setTextFormat(Qt::PlainText);
    truncation->setWordWrap(true);
    truncation->setFont(KavoFonts::caption2(font()));
    loadMoreRow->addWidget(truncation, 1);
    m_outlineArea.loadMoreProgress = new InlineSpinner(m_outlineArea.loadMoreRow);
    // The small indicator at 0.7 of its size.
    m_outlineArea.loadMoreProgress->setFixedSize(int(InlineSpinner::kSize * 0.7), int(InlineSpinner::kSize * 0.7));
    loadMoreRow->addWidget(m_outlineArea.loadMoreProgress, 0, Qt::AlignVCenter);
    loadMoreRow->addWidget(m_outlineArea.loadMore, 0, Qt::AlignVCenter);
    layout->addWidget(m_outlineArea.loadMoreRow);
    m_outlineArea.loadMoreError = new QLabel(this);
    m_outlineArea.loadMoreError->setTextFormat(Qt::PlainText);
    m_outlineArea.loadMoreError->setWordWrap(true);
    m_outlineArea.loadMoreError->setContentsMargins(12, 0, 12, 0);
    m_outlineArea.loadMoreError->setFont(KavoFonts::caption2(font()));
    layout->addWidget(m_outlineArea.loadMoreError);

    m_outlineArea.loadingView = new QLabel(tr("Loading notes…"), this);
    m_outlineArea.loadingView->setTextFormat(Qt::PlainText);
    m_outlineArea.loadingView->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_outlineArea.loadingView->setContentsMargins(12, 24, 12, 0);
    layout->addWidget(m_outlineArea.loadingView, 1);

    m_outlineArea.unavailableTitle = new QLabel(tr("Could not load Vault"), this);
    m_outlineArea.unavailableTitle->setTextFormat(Qt::PlainText);
    m_outlineArea.unavailableTitle->setAlignment(Qt::AlignHCenter);
    m_outlineArea.unavailableTitle->setFont(KavoFonts::withPixelSize(font(), 15, true));
    m_outlineArea.unavailableDescription = new QLabel(this);
    m_outlineArea.unavailableDescription->setTextFormat(Qt::PlainText);
    m_outlineArea.unavailableDescription->setAlignment(Qt::AlignHCenter);
    m_outlineArea.unavailableDescription->setWordWrap(true);
    m_outlineArea.unavailableSymbol = new QLabel(this);
    m_outlineArea.unavailableSymbol->setAlignment(Qt::AlignHCenter);
    m_outlineArea.unavailableView = new QWidget(this);
    auto* unavailable = new QVBoxLayout(m_outlineArea.unavailableView);
    unavailable->setContentsMargins(24, 24, 24, 24);
    unavailable->setSpacing(8);
    unavailable->addStretch(1);
    unavailable->addWidget(m_outlineArea.unavailableSymbol);
    unavailable->addWidget(m_outlineArea.unavailableTitle);
    unavailable->addWidget(m_outlineArea.unavailableDescription);
    unavailable->addStretch(2);
    layout->addWidget(m_outlineArea.unavailableView, 1);

    // States of the note list body: loading, failure, empty, searching, no matches.
    m_noteListState = new QLabel(this);
    m_noteListState->setObjectName(QStringLiteral("VaultNoteListState"));
    m_noteListState->setTextFormat(Qt::PlainText);
    m_noteListState->setWordWrap(true);
    m_noteListState->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_noteListState->setContentsMargins(24, 24, 24, 0);
    layout->addWidget(m_noteListState, 1);

    m_rail = new VaultRowTree(this);
    m_rail->setObjectName(QStringLiteral("VaultOutlineList"));
    m_rail->setAccessibleName(tr("Projects and folders"));
    // The rail's trailing column holds note counts only.
    m_rail->setTrailingColumnFitsTexts(true);
    layout->addWidget(m_rail, 1);
    m_notes = new VaultRowTree(this);
    m_notes->setObjectName(QStringLiteral("VaultNoteList"));
    m_notes->setAccessibleName(tr("Notes"));
    m_notes->setRootIsDecorated(false);
    m_notes->setIndentation(0);
    layout->addWidget(m_notes, 1);
    wireRowTrees();
    applyOutlineMotion();
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this,
            &VaultNavigatorColumn::applyOutlineMotion);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    connectSessionHandlers();
    // Collapsed rows are read before the first outline, so its pruning sees them.
    loadCollapsedFolderIDs();
    rebuildOutlineIfNeeded();
    applyTheme();
    populateNoteList();
    updateHeaderTools();
    updateBody();
}

void VaultNavigatorColumn::applyOutlineMotion()
{
    // Folders slide open and closed, except under reduce motion or the calm level.
    const MotionContextProvider& motion = MotionContextProvider::shared();
    m_outlineAnimated = !motion.reduceMotion() && motion.rawPreference() != QLatin1String("calm");
    m_rail->setAnimated(m_outlineAnimated);
}

void VaultNavigatorColumn::applyLayoutLook()
{
    const bool modern = KavoLayoutEnvironment::layout(this) == KavoLayout::Modern;
    m_rail->setRoundedHighlights(modern);
    m_notes->setRoundedHighlights(modern);
}

bool VaultNavigatorColumn::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        applyLayoutLook();
    return QWidget::event(event);
}

QToolButton* VaultNavigatorColumn::makeToolButton(const QString& symbol, const QString& tip)
{
    auto* button = new MenuToolButton(this);
    button->setMenuArrowHidden(true);
    button->setAutoRaise(true);
    button->setProperty("vaultSymbol", symbol);
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    // The raised-on-hover look shows the keyboard's focus too faintly on its own.
    KeyboardFocusRing::attach(button, 6);
    return button;
}

QWidget* VaultNavigatorColumn::buildHeaderRow()
{
    auto* header = new QWidget(this);
    header->setMinimumHeight(vaultToolbarRowHeight);
    auto* headerRow = new VaultHeaderRowLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 4);
    headerRow->setSpacing(10);
    m_title = new QLabel(tr("Vault"), header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(KavoFonts::withPixelSize(font(), 15, true));
    headerRow->addWidget(m_title);

    m_bulkBar = new QWidget(header);
    auto* bulk = new QHBoxLayout(m_bulkBar);
    bulk->setContentsMargins(0, 0, 0, 0);
    bulk->setSpacing(6);
    m_bulkCount = new QLabel(m_bulkBar);
    m_bulkCount->setTextFormat(Qt::PlainText);
    m_bulkCount->setFont(KavoFonts::caption(font()));
    m_bulkRestore = new QPushButton(tr("Restore"), m_bulkBar);
    m_bulkRestore->setFlat(true);
    connect(m_bulkRestore, &QPushButton::clicked, this, [this] {
        const QList<ProactiveInboxItem> notes = selectedNotes();
        for (const ProactiveInboxItem& note : notes) {
            if (m_values.onRestore)
                m_values.onRestore(note);
        }
        selectSingleNote(notes.isEmpty() ? std::nullopt : std::optional<QString>(notes.first().id));
    });
    m_bulkMove = new QToolButton(m_bulkBar);
    m_bulkMove->setText(tr("Move"));
    m_bulkMove->setAutoRaise(true);
    m_bulkMove->setPopupMode(QToolButton::InstantPopup);
    auto* bulkMoveMenu = new QMenu(m_bulkMove);
    connect(bulkMoveMenu, &QMenu::aboutToShow, this, [this, bulkMoveMenu] {
        bulkMoveMenu->clear();
        fillMoveMenu(selectedNotes(), bulkMoveMenu);
    });
    m_bulkMove->setMenu(bulkMoveMenu);
    m_bulkDelete = new QPushButton(tr("Delete…"), m_bulkBar);
    m_bulkDelete->setFlat(true);
    connect(m_bulkDelete, &QPushButton::clicked, this, [this] { setPendingBulkDeleteNotes(selectedNotes()); });
    bulk->addWidget(m_bulkCount);
    bulk->addWidget(m_bulkRestore);
    bulk->addWidget(m_bulkMove);
    bulk->addWidget(m_bulkDelete);
    headerRow->addWidget(m_bulkBar);

    auto* toolGroups = new QWidget(header);
    auto* tools = new QHBoxLayout(toolGroups);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    //: Vault toolbar
    m_projectSortButton = makeToolButton(QStringLiteral("arrow.up.arrow.down.circle"), tr("Sort projects"));
    m_projectSortButton->setPopupMode(QToolButton::InstantPopup);
    m_newProjectButton = makeToolButton(QStringLiteral("folder.badge.plus"), tr("New project"));
    connect(m_newProjectButton, &QToolButton::clicked, this, [this] {
        if (session())
            session()->setShowNewProjectSheet(true);
    });
    //: Vault toolbar
    m_noteSortButton = makeToolButton(QStringLiteral("line.3.horizontal.decrease.circle"), tr("Sort notes"));
    m_noteSortButton->setPopupMode(QToolButton::InstantPopup);
    //: Vault toolbar
    m_newNoteButton = makeToolButton(QStringLiteral("square.and.pencil"), tr("New note"));
    connect(m_newNoteButton, &QToolButton::clicked, this, &VaultNavigatorColumn::createNewNote);
    for (QToolButton* button : {m_projectSortButton, m_newProjectButton, m_noteSortButton, m_newNoteButton})
        tools->addWidget(button);
    headerRow->addWidget(toolGroups);
    fillSortMenus();
    return header;
}

void VaultNavigatorColumn::fillSortMenus()
{
    //: Vault: sort picker accessibility
    auto* projectMenu = new QMenu(tr("Sort projects"), m_projectSortButton);
    auto* projectGroup = new QActionGroup(projectMenu);
    for (VaultProjectSortMode mode : VaultWorkspaceModes::allProjectSortModes()) {
        QAction* action = projectMenu->addAction(VaultWorkspaceModes::title(mode));
        action->setCheckable(true);
        action->setActionGroup(projectGroup);
        action->setData(VaultWorkspaceModes::rawValue(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            if (session())
                session()->setVaultProjectSortMode(mode);
        });
    }
    m_projectSortButton->setMenu(projectMenu);
    //: Vault: sort picker accessibility
    auto* noteMenu = new QMenu(tr("Sort notes"), m_noteSortButton);
    auto* noteGroup = new QActionGroup(noteMenu);
    for (VaultNoteSortMode mode : VaultWorkspaceModes::allNoteSortModes()) {
        QAction* action = noteMenu->addAction(VaultWorkspaceModes::title(mode));
        action->setCheckable(true);
        action->setActionGroup(noteGroup);
        action->setData(VaultWorkspaceModes::rawValue(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            if (session())
                session()->setVaultNoteSortMode(mode);
        });
    }
    m_noteSortButton->setMenu(noteMenu);
}

void VaultNavigatorColumn::updateHeaderTools()
{
    const bool deleted = session() && session()->showingRecentlyDeleted();
    m_newNoteButton->setEnabled(!deleted);
    if (!session())
        return;
    const QString projectMode = VaultWorkspaceModes::rawValue(session()->vaultProjectSortMode());
    for (QAction* action : m_projectSortButton->menu()->actions())
        action->setChecked(action->data().toString() == projectMode);
    const QString noteMode = VaultWorkspaceModes::rawValue(session()->vaultNoteSortMode());
    for (QAction* action : m_noteSortButton->menu()->actions())
        action->setChecked(action->data().toString() == noteMode);
}

void VaultNavigatorColumn::buildSearchFieldAndBanner(QVBoxLayout* layout)
{
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("VaultNoteSearchField"));
    m_searchField->setPlaceholderText(tr("Search notes"));
    //: Vault note search field
    m_searchField->setAccessibleName(tr("Search notes"));
    if (session())
        m_searchField->setText(session()->searchText());
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (session())
            session()->setSearchText(text);
    });
    // Down goes on from the field into the list it filters.
    m_searchField->installEventFilter(this);
    m_searchRow = new QWidget(this);
    auto* searchRow = new QHBoxLayout(m_searchRow);
    searchRow->setContentsMargins(12, 0, 12, 8);
    searchRow->addWidget(m_searchField);
    layout->addWidget(m_searchRow);

    m_deletedBanner.banner = new QFrame(this);
    m_deletedBanner.banner->setObjectName(QStringLiteral("VaultRecentlyDeletedBanner"));
    auto* banner = new QHBoxLayout(m_deletedBanner.banner);
    banner->setContentsMargins(12, 8, 12, 8);
    banner->setSpacing(8);
    m_deletedBanner.symbol = new QLabel(m_deletedBanner.banner);
    banner->addWidget(m_deletedBanner.symbol, 0, Qt::AlignTop);
    //: Vault Recently Deleted safety banner
    m_deletedBanner.text = new QLabel(
        tr("Notes you delete appear here until you restore them. Your words stay on your computer."),
        m_deletedBanner.banner);
    m_deletedBanner.text->setTextFormat(Qt::PlainText);
    m_deletedBanner.text->setWordWrap(true);
    m_deletedBanner.text->setFont(KavoFonts::caption(font()));
    banner->addWidget(m_deletedBanner.text, 1, Qt::AlignTop);
    m_deletedBanner.banner->setAccessibleName(m_deletedBanner.text->text());
    m_deletedBanner.leaveButton = new QPushButton(tr("All Notes"), m_deletedBanner.banner);
    m_deletedBanner.leaveButton->setObjectName(QStringLiteral("VaultLeaveRecentlyDeleted"));
    m_deletedBanner.leaveButton->setFlat(true);
    m_deletedBanner.leaveButton->setAutoDefault(false);
    m_deletedBanner.leaveButton->setCursor(Qt::PointingHandCursor);
    m_deletedBanner.leaveButton->setFont(KavoFonts::caption(font(), true));
    connect(m_deletedBanner.leaveButton, &QPushButton::clicked, this, &VaultNavigatorColumn::leaveRecentlyDeleted);
    banner->addWidget(m_deletedBanner.leaveButton, 0, Qt::AlignTop);
    m_deletedBanner.row = new QWidget(this);
    auto* bannerRow = new QHBoxLayout(m_deletedBanner.row);
    bannerRow->setContentsMargins(12, 0, 12, 0);
    bannerRow->addWidget(m_deletedBanner.banner);
    layout->addWidget(m_deletedBanner.row);
}

void VaultNavigatorColumn::leaveRecentlyDeleted()
{
    if (!session() || !session()->showingRecentlyDeleted())
        return;
    selectRow(QString::fromLatin1(allNotesRowID));
    // The keyboard goes on from the rail's row, wherever it was in the column.
    m_rail->setFocus(Qt::OtherFocusReason);
}

void VaultNavigatorColumn::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && session()
        && session()->showingRecentlyDeleted()) {
        leaveRecentlyDeleted();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isSearchActive()
        && m_notes->hasFocus()) {
        // Back from the results to the words that found them.
        m_searchField->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool VaultNavigatorColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        VaultRowTree* list = m_notes->isVisible() ? m_notes : m_rail->isVisible() ? m_rail : nullptr;
        if (key->key() == Qt::Key_Down && !(key->modifiers() & ~Qt::KeypadModifier) && list
            && list->model()->rowCount() > 0) {
            // Heard as the row the keys land on, not as the list and then that row.
            AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
            list->setFocus(Qt::TabFocusReason);
            list->enterFromAbove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VaultNavigatorColumn::setValues(Values values)
{
    const bool projectsChangedNow = values.projects != m_values.projects;
    const bool deletedChanged = values.deletedItems != m_values.deletedItems;
    m_values = std::move(values);
    if (projectsChangedNow)
        setProjects(m_values.projects);
    if (deletedChanged)
        setDeletedItems(m_values.deletedItems);
    itemsChanged();
}

void VaultNavigatorColumn::updateBody()
{
    const bool deleted = session() && session()->showingRecentlyDeleted();
    const bool searching = isSearchActive();
    const QWidget* focus = QApplication::focusWidget();
    // The banner's button holding the keys as Recently Deleted closes hides with it.
    const bool bannerHadFocus = focus && m_deletedBanner.row->isAncestorOf(focus);
    if (bannerHadFocus && !deleted)
        AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::IfMoved);
    m_searchRow->setVisible(!deleted);
    m_deletedBanner.row->setVisible(deleted);
    if (session() && m_searchField->text() != session()->searchText())
        m_searchField->setText(session()->searchText());

    const bool flatList = deleted || searching;
    const bool nothingLoaded = m_values.items.value().isEmpty() && m_values.projects.isEmpty();
    const bool loading = !flatList && nothingLoaded && m_values.isLoading;
    // A load error while data is shown leaves the rail in place.
    const bool failed = !flatList && nothingLoaded && !m_values.isLoading && m_values.error.has_value();
    m_outlineArea.unavailableDescription->setText(m_values.error.value_or(QString()));
    m_outlineArea.loadMoreRow->setVisible(!flatList && m_values.capturesHasMore);
    m_outlineArea.loadMore->setVisible(!flatList && m_values.capturesHasMore && !m_values.capturesLoadingMore);
    m_outlineArea.loadMoreProgress->setVisible(!flatList && m_values.capturesHasMore && m_values.capturesLoadingMore);
    m_outlineArea.loadMoreError->setText(m_values.capturesLoadMoreError.value_or(QString()));
    m_outlineArea.loadMoreError->setVisible(!flatList && !m_values.capturesLoadMoreError.value_or(QString()).isEmpty());
    m_outlineArea.loadingView->setVisible(loading);
    m_outlineArea.unavailableView->setVisible(failed);
    const bool railHadFocus = m_rail->hasFocus();
    const bool listHadFocus = focus && (focus == m_notes || m_notes->isAncestorOf(focus));
    const bool railShown = !flatList && !loading && !failed;
    // One body hiding with the keys hands them to the other: heard once, where they land, not
    // as the next control of the window on the way.
    if (railHadFocus && !railShown)
        AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::IfMoved);
    m_rail->setVisible(railShown);

    // The note list body: search items, then the first state that applies.
    const bool shownEmpty = shownNotes().isEmpty();
    const QString deletedError = m_values.deletedError.value_or(QString());
    m_deletedErrorText->setText(deletedError);
    m_deletedErrorText->setVisible(deleted && !deletedError.isEmpty() && !shownEmpty);
    m_searchHeader->setVisible(searching);
    m_searchHeaderText->setText(searchHeaderText());
    m_searchScanNotice->setVisible(searching && m_serverSearch.scanTruncated());
    m_searchErrorText->setText(m_serverSearch.error().value_or(QString()));
    m_searchErrorText->setVisible(searching && m_serverSearch.error().has_value());

    m_wikilinkRow->setVisible(false);
    if (searching) {
        if (const std::optional<QString> target = vaultWikilinkTarget(session()->searchText())) {
            std::optional<ProactiveInboxItem> linked;
            bool archived = false;
            const QList<ProactiveInboxItem> items = m_values.items.value();
            for (const ProactiveInboxItem& item : items) {
                if (item.itemType != QLatin1String("capture")
                    || displayTitle(item).compare(*target, Qt::CaseInsensitive) != 0)
                    continue;
                if (item.status != QLatin1String("archived")) {
                    linked = item;
                    break;
                }
                archived = true;
            }
            if (linked) {
                //: Vault search wikilink hint
                m_wikilinkHint->setText(tr("Wikilink target:"));
                m_wikilinkButton->setText(displayTitle(*linked));
                m_wikilinkButton->setVisible(true);
                m_wikilinkButton->disconnect(this);
                const QString noteID = linked->id;
                connect(m_wikilinkButton, &QPushButton::clicked, this, [this, noteID] {
                    if (const std::optional<ProactiveInboxItem> note = loadedCapture(noteID)) {
                        openNote(*note);
                        selectSingleNote(noteID);
                    }
                });
                m_wikilinkRow->setVisible(true);
            } else if (archived) {
                //: Vault wikilink archived hint
                m_wikilinkHint->setText(tr("Wikilink target is archived — open On my mind → Archived."));
                m_wikilinkButton->setVisible(false);
                m_wikilinkRow->setVisible(true);
            }
        }
    }

    QString state;
    bool showList = flatList;
    if (deleted && m_values.deletedLoading && shownEmpty) {
        //: Vault deleted list loading
        state = tr("Loading Recently Deleted…");
    } else if (deleted && !deletedError.isEmpty() && shownEmpty) {
        //: Vault deleted list error title
        state = tr("Could not load Recently Deleted") + QStringLiteral("\n") + deletedError;
    } else if (deleted && shownEmpty && session()->searchText().trimmed().isEmpty()) {
        //: Vault empty Recently Deleted
        state = tr("No deleted notes") + QStringLiteral("\n")
            //: Vault Recently Deleted empty hint
            + tr("Notes you delete appear here until you restore or remove them.");
    } else if (searching && m_serverSearch.hits().isEmpty() && m_serverSearch.loading()) {
        //: Vault search loading
        state = tr("Searching notes…");
    } else if (searching && m_serverSearch.hits().isEmpty() && !m_serverSearch.error()) {
        //: Vault search empty
        state = tr("No matches") + QStringLiteral("\n")
            //: Vault search empty detail
            + tr("Try different words or check spelling.");
    }
    showList = flatList && state.isEmpty();
    m_noteListState->setText(state);
    m_noteListState->setVisible(flatList && !state.isEmpty());
    if (listHadFocus && !showList)
        AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::IfMoved);
    m_notes->setVisible(showList);
    if (showList)
        populateNoteList();
    // One body giving way to the other with the keys hands them on, heard once where they
    // land, not as the next control of the window on the way: arrowed into Recently Deleted
    // they stay in the column, where Escape leads back; a note restored (the last one too) or
    // a search cleared from the list, they go on in the outline, on the row it opens.
    const bool handOff = (railHadFocus && !m_rail->isVisible()) || (listHadFocus && !m_notes->isVisible())
        || (bannerHadFocus && !deleted);
    if (handOff) {
        if (m_rail->isVisible())
            m_rail->setFocus(Qt::OtherFocusReason);
        else if (m_notes->isVisible())
            m_notes->setFocus(Qt::OtherFocusReason);
        else if (deleted)
            m_deletedBanner.leaveButton->setFocus(Qt::OtherFocusReason);
    }
    updateHeaderTools();
    updateBulkBar();
}

void VaultNavigatorColumn::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    PaperTextFieldStyle::apply(m_searchField, theme);
    setTextColor(m_outlineArea.loadMoreError, Qt::red);
    setTextColor(m_searchErrorText, Qt::red);
    setTextColor(m_deletedErrorText, QColor(0xff, 0x95, 0x00));
    for (QLabel* label : {m_outlineArea.loadingView, m_outlineArea.unavailableDescription, m_deletedBanner.text,
                          m_noteListState, m_bulkCount, m_searchHeaderText, m_searchScanNotice, m_wikilinkHint})
        setTextColor(label, theme.ink.secondary);
    if (auto* truncation = findChild<QLabel*>(QStringLiteral("VaultTruncationText")))
        setTextColor(truncation, theme.ink.secondary);
    m_outlineArea.loadMoreSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("info.circle"), theme.ink.secondary, 12,
                                                   devicePixelRatioF()));
    m_outlineArea.loadMoreProgress->setColor(theme.ink.secondary);
    setTextColor(m_outlineArea.unavailableTitle, theme.ink.primary);
    m_outlineArea.unavailableSymbol->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"), theme.ink.secondary, 32, devicePixelRatioF()));
    m_deletedBanner.symbol->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("trash"), theme.ink.secondary, 14, devicePixelRatioF()));
    m_deletedBanner.banner->setStyleSheet(
        QStringLiteral("#VaultRecentlyDeletedBanner { background: %1; border-radius: 8px; }")
            .arg(withAlpha(theme.ink.secondary, 0.08).name(QColor::HexArgb)));
    for (QToolButton* button : {m_projectSortButton, m_newProjectButton, m_noteSortButton, m_newNoteButton}) {
        // Tinted with the theme's ink, so the glyphs read on dark surfaces too.
        const QString symbol = button->property("vaultSymbol").toString();
        QIcon icon(SymbolIcon::pixmap(symbol, theme.ink.primary, 18, devicePixelRatioF()));
        icon.addPixmap(SymbolIcon::pixmap(symbol, theme.ink.secondary, 18, devicePixelRatioF()), QIcon::Disabled);
        button->setIcon(icon);
    }
    for (VaultRowTree* list : {m_rail, m_notes})
        setTextColor(list, theme.ink.primary);
    setTextColor(m_wikilinkButton, theme.accent.base);
    setTextColor(m_deletedBanner.leaveButton, theme.accent.base);
    // Row symbols and counts take the theme's colours.
    populateRail();
    refreshRowHighlights();
}
