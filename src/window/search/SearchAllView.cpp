#include "window/search/SearchAllView.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WindowStaysOnScreen.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleFocusHold.h"
#include "window/search/SearchAllEmptyView.h"
#include "window/search/SearchResultListModel.h"
#include "window/search/SearchResultRowDelegate.h"
#include "window/search/SearchRoleChip.h"
#include "window/search/SearchScopePicker.h"
#include "window/search/SearchSaveSheet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kSearchSheetMinimumWidth = 540;
constexpr int kSearchSheetMinimumHeight = 420;
constexpr int kScopePickerMaxWidth = 220;
constexpr int kSearchBarSymbolSize = 16;
constexpr std::array<SearchRoleFilter, 3> kSearchRoles{SearchRoleFilter::all, SearchRoleFilter::user,
                                                        SearchRoleFilter::assistant};

QToolButton* searchBarSymbolButton(const QString& accessibleName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(kSearchBarSymbolSize, kSearchBarSymbolSize));
    return button;
}

QList<QUuid> searchHitIDs(const QList<SearchResult>& results)
{
    QList<QUuid> ids;
    ids.reserve(results.size());
    for (const SearchResult& hit : results)
        ids.append(hit.id);
    return ids;
}

} // namespace

SearchAllView::SearchAllView(BackendEndpoint* backend, SearchAllState::Navigate navigateToSearchResult,
                             QWidget* parent, UserDefaults* defaults, QNetworkAccessManager* session)
    : QWidget(parent)
    , m_state(new SearchAllState(backend, std::move(navigateToSearchResult), this, defaults, session))
{
    setMinimumSize(kSearchSheetMinimumWidth, kSearchSheetMinimumHeight);
    setAutoFillBackground(true);
    m_state->setDismiss([this] { dismissSheet(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    buildSearchBar(bar);
    column->addWidget(bar);
    auto* scopeRow = new QWidget(this);
    buildScopeRow(scopeRow);
    column->addWidget(scopeRow);
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::NoFrame);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);
    buildContent();
    column->addWidget(m_stack, 1);

    m_announcement = new AccessibleAnnouncement(this);
    connect(m_state, &SearchAllState::changed, this, &SearchAllView::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    refresh();
    m_field->setFocus();
}

SearchAllView::~SearchAllView() = default;

void SearchAllView::buildSearchBar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);

    m_magnifier = new QLabel(bar);
    m_magnifier->setFixedSize(kSearchBarSymbolSize, kSearchBarSymbolSize);
    row->addWidget(m_magnifier, 0, Qt::AlignVCenter);

    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("searchAllField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search all conversations\u2026"));
    m_field->setAccessibleName(QStringLiteral("Search all conversations"));
    connect(m_field, &QLineEdit::textEdited, m_state, &SearchAllState::setQuery);
    connect(m_field, &QLineEdit::returnPressed, m_state, [this] { m_state->performSearch(true); });
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1, Qt::AlignVCenter);

    m_spinner = new InlineSpinner(bar);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);

    m_clear = searchBarSymbolButton(QStringLiteral("Clear search"), bar);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    connect(m_clear, &QToolButton::clicked, m_state, &SearchAllState::clearSearch);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    m_save = searchBarSymbolButton(QStringLiteral("Save this search"), bar);
    m_save->setObjectName(QStringLiteral("saveSearchButton"));
    m_save->setToolTip(QStringLiteral("Save this search"));
    connect(m_save, &QToolButton::clicked, m_state, &SearchAllState::prepareSaveSheet);
    row->addWidget(m_save, 0, Qt::AlignVCenter);

    m_search = new QPushButton(QStringLiteral("Search"), bar);
    m_search->setObjectName(QStringLiteral("searchButton"));
    // Return belongs to the field; no button of the sheet takes it as a default.
    m_search->setAutoDefault(false);
    connect(m_search, &QPushButton::clicked, m_state, [this] { m_state->performSearch(true); });
    row->addWidget(m_search, 0, Qt::AlignVCenter);

    m_close = searchBarSymbolButton(QStringLiteral("Close"), bar);
    m_close->setObjectName(QStringLiteral("closeSearchButton"));
    m_close->setToolTip(QStringLiteral("Close"));
    connect(m_close, &QToolButton::clicked, this, &SearchAllView::dismissSheet);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

void SearchAllView::buildScopeRow(QWidget* scopeRow)
{
    auto* row = new QHBoxLayout(scopeRow);
    row->setContentsMargins(12, 0, 12, 8);
    row->setSpacing(8);

    m_scopePicker = new SearchScopePicker(scopeRow);
    m_scopePicker->setMaximumWidth(kScopePickerMaxWidth);
    m_scopePicker->setMinimumWidth(160);
    connect(m_scopePicker, &SearchScopePicker::scopeChosen, m_state, &SearchAllState::setScope);
    row->addWidget(m_scopePicker, 0, Qt::AlignVCenter);

    for (SearchRoleFilter role : kSearchRoles) {
        auto* chip = new SearchRoleChip(role, scopeRow);
        connect(chip, &QAbstractButton::clicked, m_state, [this, role] { m_state->setRoleFilter(role); });
        row->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
    }
    row->addStretch(1);

    m_count = new QLabel(scopeRow);
    m_count->setObjectName(QStringLiteral("searchCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(KavoFonts::caption2(font()));
    row->addWidget(m_count, 0, Qt::AlignVCenter);
}

void SearchAllView::buildContent()
{
    m_stack = new QStackedWidget(this);

    m_resultModel = new SearchResultListModel(this);
    m_resultDelegate = new SearchResultRowDelegate(this);
    m_resultList = new QListView(m_stack);
    m_resultList->setObjectName(QStringLiteral("searchResultList"));
    m_resultList->setAccessibleName(tr("Search results"));
    m_resultList->setModel(m_resultModel);
    m_resultList->setItemDelegate(m_resultDelegate);
    m_resultList->setFrameShape(QFrame::NoFrame);
    // The keyboard's hit is the one selected row; Down in the field or Tab reaches the list.
    m_resultList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_resultList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_resultList->setFocusPolicy(Qt::StrongFocus);
    m_resultList->installEventFilter(this);
    m_resultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_resultList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resultList->setResizeMode(QListView::Adjust);
    // Rows of a large reply are measured a batch per event-loop turn, so the list appears at once.
    m_resultList->setLayoutMode(QListView::Batched);
    m_resultList->setBatchSize(40);
    m_resultList->setMouseTracking(true);
    m_resultList->viewport()->setAttribute(Qt::WA_Hover);
    m_resultList->viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_resultList, &QListView::clicked, m_state, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_resultModel->rowCount())
            m_state->openResult(m_resultModel->result(index.row()));
    });
    m_stack->addWidget(m_resultList);

    m_memoryModel = new QStringListModel(this);
    // An inset list: the lines stand clear of the sheet's edges.
    m_memoryPage = new QWidget(m_stack);
    auto* inset = new QVBoxLayout(m_memoryPage);
    inset->setContentsMargins(10, 6, 10, 6);
    m_memoryList = new QListView(m_memoryPage);
    inset->addWidget(m_memoryList);
    m_memoryList->setObjectName(QStringLiteral("memoryLineList"));
    m_memoryList->setAccessibleName(tr("Memory lines found"));
    m_memoryList->setModel(m_memoryModel);
    m_memoryList->setFrameShape(QFrame::NoFrame);
    m_memoryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lines are selected only to be copied; a click does nothing else.
    m_memoryList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_memoryList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_memoryList->setUniformItemSizes(true);
    m_memoryList->setTextElideMode(Qt::ElideRight);
    m_memoryList->setSpacing(3);
    QFont monospaced = KavoFonts::monospaced();
    monospaced.setPointSizeF(KavoFonts::caption(font()).pointSizeF());
    m_memoryList->setFont(monospaced);
    auto* copy = new QAction(QStringLiteral("Copy"), m_memoryList);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &SearchAllView::copyMemorySelection);
    m_memoryList->addAction(copy);
    m_memoryList->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_stack->addWidget(m_memoryPage);

    m_emptyScroll = new QScrollArea(m_stack);
    m_emptyScroll->setFrameShape(QFrame::NoFrame);
    m_emptyScroll->setWidgetResizable(true);
    m_emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its saved and recent searches take the focus (and scroll into view); the page is no stop.
    m_emptyScroll->setFocusPolicy(Qt::NoFocus);
    m_emptyView = new SearchAllEmptyView(m_emptyScroll);
    m_emptyScroll->setWidget(m_emptyView);
    m_emptyScroll->viewport()->setAutoFillBackground(false);
    m_emptyView->setAutoFillBackground(false);
    connect(m_emptyView, &SearchAllEmptyView::savedSearchClicked, m_state, &SearchAllState::applySavedSearch);
    connect(m_emptyView, &SearchAllEmptyView::deleteSavedSearchRequested, m_state, &SearchAllState::deleteSavedSearch);
    connect(m_emptyView, &SearchAllEmptyView::recentSearchClicked, m_state, &SearchAllState::applyRecentSearch);
    connect(m_emptyView, &SearchAllEmptyView::clearRecentsClicked, m_state, &SearchAllState::clearRecentSearches);
    connect(m_emptyView, &SearchAllEmptyView::showAllRolesClicked, m_state,
            [this] { m_state->setRoleFilter(SearchRoleFilter::all); });
    m_stack->addWidget(m_emptyScroll);
}

QAbstractButton* SearchAllView::scopeSegment(SearchAllScope scope) const
{
    return m_scopePicker->segment(scope);
}

SearchRoleChip* SearchAllView::roleChip(SearchRoleFilter role) const
{
    for (SearchRoleChip* chip : m_chips) {
        if (chip->role() == role)
            return chip;
    }
    return nullptr;
}

void SearchAllView::refresh()
{
    const QString query = m_state->query();
    if (m_field->text() != query)
        m_field->setText(query);
    const bool hasQuery = !query.trimmed().isEmpty();
    m_spinner->setVisible(m_state->isSearching());
    m_clear->setVisible(!query.isEmpty());
    m_save->setEnabled(hasQuery);
    m_search->setEnabled(hasQuery);

    const SearchAllScope scope = m_state->scope();
    m_scopePicker->setScope(scope);
    const bool conversations = scope == SearchAllScope::conversations;
    for (SearchRoleChip* chip : std::as_const(m_chips)) {
        chip->setVisible(conversations);
        chip->setCurrent(chip->role() == m_state->roleFilter());
    }

    refreshResults();
    const QString count = conversations ? SearchAllPresentation::resultCount(m_resultModel->rowCount())
                                        : SearchAllPresentation::lineCount(m_memoryModel->rowCount());
    m_count->setText(count);
    // No count, no element: an empty label is an unnamed stop for a screen reader.
    m_count->setVisible(!count.isEmpty());
    // A search that has answered is heard by what it found, the keys staying in the field.
    const bool answered = m_wasSearching && !m_state->isSearching();
    m_wasSearching = m_state->isSearching();
    if (answered && hasQuery)
        m_announcement->announce(count.isEmpty() ? SearchAllPresentation::noMatchesText(query.trimmed()) : count);
    refreshContent();
    refreshSaveSheet();
}

void SearchAllView::refreshResults()
{
    // The lists are reset only when their own data changed: typing or a spinner change keeps
    // the rows, their measurements and the scroll position.
    const QList<SearchResult> results = m_state->results();
    QList<QUuid> ids = searchHitIDs(results);
    const SearchRoleFilter role = m_state->roleFilter();
    if (ids != m_shownHitIDs || role != m_shownRole) {
        m_shownHitIDs = std::move(ids);
        m_shownRole = role;
        m_resultModel->setResults(m_state->filteredResults());
    }
    const QString memoryText = m_state->memoryResultsText();
    if (memoryText != m_shownMemoryText) {
        m_shownMemoryText = memoryText;
        QStringList lines;
        for (const MemorySearchLine& line : m_state->memoryLines())
            lines.append(line.text);
        m_memoryModel->setStringList(lines);
    }
}

void SearchAllView::refreshContent()
{
    m_content = SearchAllPresentation::content(m_state->scope(), m_resultModel->rowCount() > 0,
                                               m_state->isSearching(), m_state->query(),
                                               !m_shownHitIDs.isEmpty(), m_state->hasSearchedQuery());
    switch (m_content) {
    case SearchAllContent::memoryList:
        m_stack->setCurrentWidget(m_memoryPage);
        return;
    case SearchAllContent::resultList:
        m_stack->setCurrentWidget(m_resultList);
        return;
    case SearchAllContent::startView:
        m_emptyView->showStart(m_state->savedSearches(), m_state->recentSearches());
        break;
    case SearchAllContent::noMatches:
        m_emptyView->showNoMatches(m_state->query());
        break;
    case SearchAllContent::hiddenByRoleFilter:
        m_emptyView->showHiddenByRole(m_state->roleFilter(), m_state->query());
        break;
    }
    m_stack->setCurrentWidget(m_emptyScroll);
}

void SearchAllView::refreshSaveSheet()
{
    if (!m_state->showSaveSheet()) {
        if (m_saveDialog && m_saveDialog->isVisible())
            m_saveDialog->hide();
        return;
    }
    if (!m_saveDialog) {
        m_saveDialog = new QDialog(this);
        m_saveDialog->setWindowTitle(QStringLiteral("Save Search"));
        m_saveDialog->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(m_saveDialog);
        layout->setContentsMargins(0, 0, 0, 0);
        m_saveSheet = new SearchSaveSheet(m_saveDialog);
        layout->addWidget(m_saveSheet);
        connect(m_saveSheet, &SearchSaveSheet::nameEdited, m_state, &SearchAllState::setNewSavedName);
        connect(m_saveSheet, &SearchSaveSheet::saveRequested, m_state, &SearchAllState::saveCurrentSearch);
        const auto cancel = [this] {
            m_state->setShowSaveSheet(false);
            m_state->setNewSavedName(QString());
        };
        connect(m_saveSheet, &SearchSaveSheet::cancelled, m_state, cancel);
        // Closing the sheet any other way (Escape, the window's close) is a Cancel too.
        connect(m_saveDialog, &QDialog::rejected, m_state, cancel);
        applyTheme();
    }
    m_saveSheet->setSheetContent(m_state->newSavedName(), m_state->query(), m_state->roleFilter());
    if (!m_saveDialog->isVisible()) {
        m_saveDialog->show();
        m_saveSheet->nameField()->setFocus();
        m_saveSheet->nameField()->selectAll();
    }
}

void SearchAllView::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    const bool modern = KavoLayoutEnvironment::layout(this) == KavoLayout::Modern;
    const QColor primary = theme.ink.primary;
    const QColor secondary = theme.ink.secondary;
    const QColor tertiary = withScaledAlpha(theme.ink.secondary, 0.6);
    // Modern draws on the theme's canvas with its accent; classic on panel surfaces with the
    // system accent.
    const QColor background = modern ? theme.surface.canvas : theme.surface.panel;
    const QColor accent = modern ? theme.accent.base : KavoSystemColors::blue(appearance);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::PlaceholderText, tertiary);
    palette.setColor(QPalette::Highlight, withScaledAlpha(accent, 0.3));
    palette.setColor(QPalette::HighlightedText, primary);
    palette.setColor(QPalette::Button, theme.surface.raised);
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::Light, theme.surface.raised.lighter(115));
    palette.setColor(QPalette::Midlight, theme.surface.raised);
    palette.setColor(QPalette::Mid, theme.surface.separator);
    palette.setColor(QPalette::Dark, theme.surface.separator.darker(120));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, tertiary);
    palette.setColor(QPalette::Disabled, QPalette::Text, tertiary);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tertiary);
    setPalette(palette);
    // The save-search sheet is a window of its own, so it does not inherit the palette.
    if (m_saveDialog)
        m_saveDialog->setPalette(palette);
    setPaletteColor(m_field, QPalette::Base, Qt::transparent);
    setPaletteColor(m_divider, QPalette::Window, theme.surface.separator);

    m_magnifier->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), secondary, kSearchBarSymbolSize,
                                              devicePixelRatioF()));
    m_clear->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), secondary));
    m_save->setIcon(SymbolIcon::tinted(QStringLiteral("bookmark"), accent));
    m_close->setIcon(SymbolIcon::tinted(QStringLiteral("xmark"), secondary));
    m_spinner->setColor(secondary);
    setTextColor(m_count, tertiary);
    for (SearchRoleChip* chip : std::as_const(m_chips))
        chip->setColors(accent, primary, secondary);
    const QColor raised = appearance == KavoAppearance::Dark ? withScaledAlpha(theme.ink.secondary, 0.35)
                                                             : theme.surface.raised;
    m_scopePicker->setColors(withScaledAlpha(secondary, 0.12), raised, primary, secondary);
    m_resultDelegate->setColors(primary, secondary);
    m_resultList->viewport()->update();
    m_emptyView->setColors(primary, secondary, tertiary);
    if (m_saveSheet)
        m_saveSheet->setColors(primary, secondary);
}

bool SearchAllView::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        applyTheme();
    return QWidget::event(event);
}

bool SearchAllView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && !(key->modifiers() & ~Qt::KeypadModifier)
            && m_stack->currentWidget() == m_resultList && m_resultModel->rowCount() > 0) {
            // Heard as the row the keys land on, not as that row and then the list.
            AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
            selectResult(0);
            m_resultList->setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (watched == m_resultList) {
        if (event->type() == QEvent::FocusIn) {
            AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
            if (!m_resultList->currentIndex().isValid())
                selectResult(0);
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !(key->modifiers() & ~Qt::KeypadModifier)) {
                // Opened as a click opens it; the key goes no further, so nothing searches again.
                const QModelIndex current = m_resultList->currentIndex();
                if (current.isValid() && current.row() < m_resultModel->rowCount())
                    m_state->openResult(m_resultModel->result(current.row()));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchAllView::selectResult(int row)
{
    const QModelIndex index = m_resultModel->index(row, 0);
    if (!index.isValid())
        return;
    m_resultList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_resultList->scrollTo(index);
}

void SearchAllView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismissSheet();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SearchAllView::dismissSheet()
{
    if (dismiss)
        dismiss();
    else
        close();
}

QString SearchAllView::selectedMemoryText() const
{
    QModelIndexList rows = m_memoryList->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : std::as_const(rows))
        lines.append(row.data(Qt::DisplayRole).toString());
    return lines.join(QLatin1Char('\n'));
}

void SearchAllView::copyMemorySelection()
{
    const QString text = selectedMemoryText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QDialog* SearchAllView::present(QWidget* window, BackendEndpoint* backend,
                                SearchAllState::Navigate navigateToSearchResult)
{
    auto* dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Search"));
    KavoLayoutEnvironment::setLayout(dialog, KavoLayoutEnvironment::layout(window));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new SearchAllView(backend, std::move(navigateToSearchResult), dialog);
    view->dismiss = [dialog] { dialog->close(); };
    layout->addWidget(view);
    dialog->resize(640, 520);
    new WindowStaysOnScreen(dialog); // made smaller on a screen with less room
    dialog->show();
    view->searchField()->setFocus();
    return dialog;
}
