#include "knowledge/KnowledgeLibraryNavigatorPane.h"

#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "chat/bubbles/InlineSpinner.h"
#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/MenuToolButton.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "app/BackendEndpointCalls.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryMainContent.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLiveDocument.h"
#include "knowledge/KnowledgeNavigatorStatusRules.h"
#include "knowledge/KnowledgeOutlineModel.h"
#include "knowledge/KnowledgeOutlineRowDelegate.h"
#include "knowledge/KnowledgeSearchHitRowView.h"
#include "knowledge/KnowledgeSearchScope.h"
#include "knowledge/KnowledgeUnifiedSearchField.h"
#include "platform/AccessibleAnnouncement.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

KnowledgeLibraryNavigatorPane::KnowledgeLibraryNavigatorPane(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_outlineModel(new KnowledgeOutlineModel(viewModel, this))
    , m_unifiedField(new KnowledgeUnifiedSearchField(viewModel, this))
    , m_searchField(m_unifiedField->textField())
    , m_statusLine(new QLabel(this))
    , m_attentionRow(new QWidget(this))
    , m_attentionIcon(new QLabel(m_attentionRow))
    , m_attentionText(new QLabel(tr("Search setup needs attention. Check Settings → Models for the embedding model."), m_attentionRow))
    , m_reindexRow(new QWidget(this))
    , m_reindexSpinner(new InlineSpinner(m_reindexRow))
    , m_reindexLabel(new QLabel(m_reindexRow))
    , m_listArea(new QStackedWidget(this))
    , m_outline(new QTreeView(m_listArea))
    , m_rowDelegate(new KnowledgeOutlineRowDelegate(m_outline))
    , m_searchHits(new QListWidget(m_listArea))
    , m_hitDelegate(new KnowledgeSearchHitRowDelegate(m_searchHits))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);

    column->addWidget(m_unifiedField);

    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setWordWrap(true);
    m_statusRow = new QWidget(this);
    auto* statusLayout = new QVBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(14, 8, 14, 0);
    statusLayout->addWidget(m_statusLine);
    m_statusLine->setParent(m_statusRow);
    m_statusHeard = new AccessibleAnnouncement(m_statusRow);
    column->addWidget(m_statusRow);

    auto* attention = new QHBoxLayout(m_attentionRow);
    attention->setContentsMargins(14, 8, 14, 0);
    attention->setSpacing(8);
    m_attentionText->setWordWrap(true);
    m_attentionText->setFont(KavoFonts::caption(font()));
    auto* openSettings = new QPushButton(tr("Open Settings"), m_attentionRow);
    connect(openSettings, &QPushButton::clicked, this, [] { presentSettingsWindow(); });
    attention->addWidget(m_attentionIcon, 0, Qt::AlignTop);
    attention->addWidget(m_attentionText, 1);
    attention->addWidget(openSettings, 0, Qt::AlignTop);
    column->addWidget(m_attentionRow);

    auto* reindex = new QHBoxLayout(m_reindexRow);
    reindex->setContentsMargins(14, 8, 14, 0);
    reindex->setSpacing(8);
    m_reindexLabel->setTextFormat(Qt::PlainText);
    m_reindexLabel->setFont(KavoFonts::caption(font()));
    reindex->addWidget(m_reindexSpinner);
    reindex->addWidget(m_reindexLabel, 1);
    column->addWidget(m_reindexRow);

    m_outline->setModel(m_outlineModel);
    m_outline->setItemDelegate(m_rowDelegate);
    m_outline->setHeaderHidden(true);
    m_outline->setAccessibleName(tr("Library"));
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setFrameShape(QFrame::NoFrame);
    m_outline->setUniformRowHeights(true);
    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    m_outline->setDragEnabled(true);
    m_outline->setAcceptDrops(true);
    m_outline->setDropIndicatorShown(true);
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    m_outline->setDefaultDropAction(Qt::MoveAction);
    m_outline->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_outline, &QWidget::customContextMenuRequested, this, &KnowledgeLibraryNavigatorPane::showOutlineMenu);
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KnowledgeLibraryNavigatorPane::outlineSelectionEdited);
    connect(m_outlineModel, &QAbstractItemModel::modelReset, this, &KnowledgeLibraryNavigatorPane::applyModelSelection);
    m_searchHits->setFrameShape(QFrame::NoFrame);
    m_searchHits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_searchHits->setItemDelegate(m_hitDelegate);
    // Down in the search field goes on into the hits, where Return opens the chosen one.
    m_searchField->installEventFilter(this);
    m_searchHits->installEventFilter(this);
    connect(m_searchHits, &QListWidget::itemClicked, this, &KnowledgeLibraryNavigatorPane::openSearchHitItem);
    connect(m_searchHits, &QListWidget::itemActivated, this, &KnowledgeLibraryNavigatorPane::openSearchHitItem);
    m_listArea->addWidget(m_outline);
    m_listArea->addWidget(m_searchHits);
    buildOutlineStates();
    m_searchEmpty = new QLabel(this);
    m_searchEmpty->setTextFormat(Qt::PlainText);
    m_searchEmpty->setWordWrap(true);
    m_searchEmpty->setAlignment(Qt::AlignCenter);
    m_searchEmpty->setContentsMargins(14, 12, 14, 12);
    m_searchEmpty->setFont(KavoFonts::caption(font()));
    m_searchEmpty->hide();
    column->addWidget(m_searchEmpty);
    column->addWidget(m_listArea, 1);

    connect(viewModel, &KnowledgeLibraryViewModel::statusMessageChanged, this, &KnowledgeLibraryNavigatorPane::refreshStatus);
    connect(viewModel, &KnowledgeLibraryViewModel::searchSetupChanged, this, &KnowledgeLibraryNavigatorPane::refreshStatus);
    connect(viewModel, &KnowledgeLibraryViewModel::searchSetupChanged, this, &KnowledgeLibraryNavigatorPane::refreshSearchEmptyStatus);
    connect(viewModel, &KnowledgeLibraryViewModel::searchChanged, this, &KnowledgeLibraryNavigatorPane::refreshSearch);
    connect(viewModel, &KnowledgeLibraryViewModel::selectionChanged, this, &KnowledgeLibraryNavigatorPane::applyModelSelection);
    connect(viewModel, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeLibraryNavigatorPane::refreshListArea);
    if (BackendEndpoint* backend = viewModel->backend())
        observeEndpointConnection(backend, this, [this] { refreshListArea(); });
    connect(m_outlineModel, &QAbstractItemModel::modelReset, this, &KnowledgeLibraryNavigatorPane::followBusyFolders);
    refreshStatus();
    refreshSearch();
    applyModelSelection();
    setTheme(KavoTheme::standard());
}

void KnowledgeLibraryNavigatorPane::buildHeader(QVBoxLayout* column)
{
    auto* header = new QWidget(this);
    header->setMinimumHeight(36);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 14, 0);
    m_title = new QLabel(tr("Library"), header);
    QFont headline = font();
    headline.setBold(true);
    m_title->setFont(headline);
    row->addWidget(m_title);
    row->addStretch(1);
    m_bulkRemove = new QPushButton(tr("Remove…"), header);
    m_bulkRemove->setVisible(false);
    connect(m_bulkRemove, &QPushButton::clicked, this, [this] {
        const QList<KnowledgeDocumentRef> refs = selectedDocumentRefs();
        if (refs.size() >= 2)
            emit bulkRemoveRequested(refs);
    });
    row->addWidget(m_bulkRemove);

    auto* addMenu = new MenuToolButton(header);
    m_addMenu = addMenu;
    m_addMenu->setIcon(SymbolIcon::icon(QStringLiteral("plus")));
    m_addMenu->setToolTip(tr("Add to Library"));
    m_addMenu->setAccessibleName(tr("Add to Library"));
    m_addMenu->setAutoRaise(true);
    m_addMenu->setPopupMode(QToolButton::InstantPopup);
    addMenu->setMenuArrowHidden(true);
    auto* menu = new QMenu(m_addMenu);
    QAction* addDocuments = menu->addAction(tr("Add Documents…"), this, [this] {
        if (m_viewModel)
            m_viewModel->adding()->presentAddSheet(std::nullopt);
    });
    addDocuments->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_O));
    menu->addAction(tr("Add from Web…"), this, [this] {
        if (m_viewModel)
            m_viewModel->adding()->presentAddFromWebSheet();
    });
    menu->addSeparator();
    QAction* newFolder = menu->addAction(tr("New Folder"), this, [this] {
        if (!m_viewModel)
            return;
        m_viewModel->setNewFolderName(QString());
        m_viewModel->setShowNewFolderAlert(true);
    });
    newFolder->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N));
    // The shortcuts work while the column has focus, not only while the menu is open.
    for (QAction* action : {addDocuments, newFolder}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        m_keyedActions.append({action, action->shortcut()});
    }
    m_addMenu->setMenu(menu);
    row->addWidget(m_addMenu);
    column->addWidget(header);
}

QList<KnowledgeDocumentRef> KnowledgeLibraryNavigatorPane::selectedDocumentRefs() const
{
    QList<KnowledgeDocumentRef> refs;
    for (const QModelIndex& index : m_outline->selectionModel()->selectedIndexes()) {
        const std::optional<KnowledgeOutlineItem> item = m_outlineModel->itemAt(index);
        const std::optional<KnowledgeSourceRow> row = m_outlineModel->documentAt(index);
        if (item && row)
            refs.append({item->slug, row->slug, row->filename.isEmpty() ? row->slug : row->filename});
    }
    return refs;
}

void KnowledgeLibraryNavigatorPane::refreshStatus()
{
    if (!m_viewModel)
        return;
    using namespace KnowledgeNavigatorStatusRules;
    const StatusLine line = KnowledgeNavigatorStatusRules::statusLine(m_viewModel->searchSetup()->isStalenessSweeping(), m_viewModel->statusMessage());
    m_statusLine->setText(line.text);
    // Invisible, the line takes no room at all (no padding either).
    m_statusRow->setVisible(line.visible);
    // What an add or a check ends with is heard as the line shows it, not only when read; the
    // freshness sweep's own line is not news. Off screen the line is not heard: a line set while
    // the pane is away is heard once it comes into view, if it still reads so.
    const QString shown = line.visible && !line.sweeping ? line.text.trimmed() : QString();
    if (shown != m_statusShown && (shown.isEmpty() || m_statusRow->isVisible())) {
        m_statusShown = shown;
        if (!shown.isEmpty())
            m_statusHeard->announce(shown);
    }
    m_statusLine->setFont(line.sweeping ? KavoFonts::caption2(font()) : KavoFonts::caption(font()));
    setTextColor(m_statusLine, line.sweeping ? withScaledAlpha(m_theme.ink.secondary, 0.7) : m_theme.ink.secondary);

    const SearchSetupBanner banner =
        searchSetupBanner(m_viewModel->searchSetup()->embeddingLoadErrorDisplay(), m_viewModel->searchSetup()->embeddingReindexLabel());
    m_attentionRow->setVisible(banner == SearchSetupBanner::attention);
    m_reindexRow->setVisible(banner == SearchSetupBanner::reindex);
    m_reindexLabel->setText(m_viewModel->searchSetup()->embeddingReindexLabel());
}

void KnowledgeLibraryNavigatorPane::refreshSearch()
{
    if (!m_viewModel)
        return;
    const QList<KnowledgeUnifiedSearchHitRow> hits = m_viewModel->search()->searchHits();
    const bool showsFolder = m_viewModel->search()->searchScope() == KnowledgeSearchScope::library;
    // Every edit of the query reports a search change; the rows are built again only for new hits.
    if (hits != m_shownHits || showsFolder != m_hitsShowFolder || m_searchHits->count() != hits.size()) {
        m_shownHits = hits;
        m_hitsShowFolder = showsFolder;
        m_searchHits->clear();
        for (const KnowledgeUnifiedSearchHitRow& hit : hits) {
            auto* item = new QListWidgetItem(m_searchHits);
            auto* row = new KnowledgeSearchHitRowView(hit, showsFolder, m_searchHits);
            row->setTheme(m_theme);
            item->setSizeHint(QSize(0, row->rowHeight()));
            item->setData(Qt::AccessibleTextRole, row->accessibleName());
            m_searchHits->setItemWidget(item, row);
        }
    }
    refreshSearchEmptyStatus();
    refreshListArea();
}

void KnowledgeLibraryNavigatorPane::refreshSearchEmptyStatus()
{
    const KnowledgeLibrarySearch& search = *m_viewModel->search();
    const KnowledgeLibrarySearchSetup& setup = *m_viewModel->searchSetup();
    QString text;
    if (search.unifiedSearchPanelPinned() && search.searchHits().isEmpty() && !search.searchQuery().isEmpty()
        && !search.isSearching()) {
        if (!search.searchErrorMessage().isEmpty())
            text = search.searchErrorMessage();
        else if (setup.searchSetupNeedsAttention())
            text.clear(); // the search field shows its retry notice
        else if (setup.searchIndexMayBeRebuilding())
            text = knowledgeSearchEmptyStateText(search.searchScopeRows(), setup.embeddingReindexLabel(),
                                                 setup.embeddingLoadErrorDisplay());
        else
            text = tr("No Results for \u201c%1\u201d").arg(search.searchQuery()) + u'\n'
                   + tr("Check the spelling or try a new search.");
    }
    m_searchEmpty->setText(text);
    m_searchEmpty->setVisible(!text.isEmpty());
}

void KnowledgeLibraryNavigatorPane::openSearchHitItem(QListWidgetItem* item)
{
    const int index = item ? m_searchHits->row(item) : -1;
    if (!m_viewModel || index < 0 || index >= m_shownHits.size())
        return;
    const KnowledgeUnifiedSearchHitRow hit = m_shownHits.at(index);
    QPointer<KnowledgeLibraryViewModel> model(m_viewModel);
    model->startOperation([model, hit](CancelToken token) -> QCoro::Task<> {
        if (model)
            co_await token.task(model->openUnifiedSearchHit(token, hit));
    });
}

bool KnowledgeLibraryNavigatorPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && !(key->modifiers() & ~Qt::KeypadModifier)
            && m_listArea->currentWidget() == m_searchHits && m_searchHits->count() > 0) {
            if (!m_searchHits->currentItem())
                m_searchHits->setCurrentRow(0);
            else
                m_searchHits->currentItem()->setSelected(true);
            m_searchHits->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (watched == m_searchHits && (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress)) {
        m_hitDelegate->setFocusByKeys(event->type() == QEvent::KeyPress
                                      || static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason);
        m_searchHits->viewport()->update();
    }
    return QWidget::eventFilter(watched, event);
}

void KnowledgeLibraryNavigatorPane::buildOutlineStates()
{
    m_loadingRow = new QWidget(m_listArea);
    auto* loading = new QVBoxLayout(m_loadingRow);
    loading->setContentsMargins(10, 10, 10, 6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_loadingSpinner = new InlineSpinner(m_loadingRow);
    m_loadingLabel = new QLabel(m_loadingRow);
    m_loadingLabel->setTextFormat(Qt::PlainText);
    m_loadingLabel->setFont(KavoFonts::callout(font()));
    line->addWidget(m_loadingSpinner);
    line->addWidget(m_loadingLabel, 1);
    loading->addLayout(line);
    loading->addStretch(1);

    m_emptyState = new KnowledgeLibraryStateView(
        {QStringLiteral("books.vertical"), tr("Your Library is empty"),
         tr("Add documents to start your private library on this computer."), tr("Add Documents…"), false},
        m_listArea);
    connect(m_emptyState, &KnowledgeLibraryStateView::buttonClicked, this, [this] {
        if (m_viewModel)
            m_viewModel->adding()->presentAddSheet(std::nullopt);
    });
    m_failureState = new KnowledgeLibraryStateView(
        {QStringLiteral("exclamationmark.triangle"), tr("Could not load library"), {}, tr("Try again"), false}, m_listArea);
    connect(m_failureState, &KnowledgeLibraryStateView::buttonClicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) { return model->bootstrap(token); });
    });
    for (QWidget* page : {m_loadingRow, static_cast<QWidget*>(m_emptyState), static_cast<QWidget*>(m_failureState)}) {
        // As wide as the column, whatever their texts would like: they wrap instead.
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        page->setMinimumWidth(0);
        m_listArea->addWidget(page);
    }
}

QWidget* KnowledgeLibraryNavigatorPane::shownListPage() const
{
    return m_listArea->currentWidget();
}

void KnowledgeLibraryNavigatorPane::refreshListArea()
{
    if (!m_viewModel)
        return;
    const bool pinned = m_viewModel->search()->unifiedSearchPanelPinned();
    const CorporaLoadState state = m_viewModel->corporaLoadState();
    const BackendEndpoint* backend = m_viewModel->backend();
    m_loadingLabel->setText(
        KnowledgeLibraryMainContentRules::loadingText(backend ? endpointState(backend) : BackendState::idle()));
    m_failureState->setDescription(state.message());
    QWidget* wanted = m_outline;
    if (pinned) {
        wanted = m_searchHits;
    } else {
        switch (state.kind()) {
        case CorporaLoadState::Kind::idle:
            // Before the first load starts, only a workspace in front says it is loading.
            wanted = m_viewModel->isWorkspaceForeground() ? m_loadingRow : m_outline;
            break;
        case CorporaLoadState::Kind::loading:
            wanted = m_loadingRow;
            break;
        case CorporaLoadState::Kind::loaded:
            wanted = m_viewModel->corpora().isEmpty() ? static_cast<QWidget*>(m_emptyState) : m_outline;
            break;
        case CorporaLoadState::Kind::failed:
            wanted = m_failureState;
            break;
        }
    }
    m_loadingSpinner->setVisible(wanted == m_loadingRow);
    if (m_listArea->currentWidget() == wanted)
        return;
    m_listArea->setCurrentWidget(wanted);
    if (wanted == m_outline && m_viewModel->outlineSelectionSet().isEmpty())
        m_viewModel->syncOutlineSelection();
}

void KnowledgeLibraryNavigatorPane::followBusyFolders()
{
    // The rows' spinners turn on the shared frame clock only while some folder is busy.
    WorkingEffectTicker::shared().follow(m_outline->viewport(), m_outlineModel->hasBusyFolder());
}

bool KnowledgeLibraryNavigatorPane::event(QEvent* event)
{
    // Asked before a key is matched to a shortcut, so a menu bar installed after the pane was
    // shown is heeded at the first key.
    if (event->type() == QEvent::ShortcutOverride)
        deferKeysToWindowMenus();
    return QWidget::event(event);
}

// In a window whose menu bar binds the same keys, two bindings would make each key ambiguous
// and neither would act: the menu bar's item answers, and this menu's item keeps only its click.
void KnowledgeLibraryNavigatorPane::deferKeysToWindowMenus()
{
    QWidget* top = window();
    const QMenuBar* bar = top ? top->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    const QList<QAction*> barActions = bar ? bar->findChildren<QAction*>() : QList<QAction*>();
    for (const auto& [action, key] : std::as_const(m_keyedActions)) {
        const bool taken = std::any_of(barActions.cbegin(), barActions.cend(),
                                       [&](const QAction* other) { return other != action && other->shortcut() == key; });
        const QKeySequence bound = taken ? QKeySequence() : key;
        if (action->shortcut() != bound)
            action->setShortcut(bound);
    }
}

void KnowledgeLibraryNavigatorPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    deferKeysToWindowMenus();
    refreshStatus();
    refreshListArea();
    followBusyFolders();
    if (m_viewModel && m_listArea->currentWidget() == m_outline && m_viewModel->outlineSelectionSet().isEmpty())
        m_viewModel->syncOutlineSelection();
}

void KnowledgeLibraryNavigatorPane::applyModelSelection()
{
    if (!m_viewModel || m_applyingSelection)
        return;
    m_applyingSelection = true;
    const QSet<KnowledgeOutlineItem> wanted = m_viewModel->outlineSelectionSet();
    QItemSelection selection;
    for (const KnowledgeOutlineItem& item : wanted) {
        const QModelIndex index = m_outlineModel->indexOf(item);
        if (index.isValid())
            selection.select(index, index);
    }
    m_outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    for (int row = 0; row < m_outlineModel->rowCount(); ++row) {
        const QModelIndex folder = m_outlineModel->index(row, 0);
        const QString slug = m_outlineModel->itemAt(folder)->slug;
        const bool expanded = m_viewModel->expandedFolderSlugs().contains(slug) || m_viewModel->selectedSlug() == slug;
        m_outline->setExpanded(folder, expanded && m_outlineModel->rowCount(folder) > 0);
    }
    const QList<KnowledgeDocumentRef> refs = selectedDocumentRefs();
    m_bulkRemove->setVisible(refs.size() >= 2);
    m_applyingSelection = false;
}

void KnowledgeLibraryNavigatorPane::outlineSelectionEdited()
{
    const QList<KnowledgeDocumentRef> refs = selectedDocumentRefs();
    m_bulkRemove->setVisible(refs.size() >= 2);
    if (!m_viewModel || m_applyingSelection)
        return;
    QSet<KnowledgeOutlineItem> items;
    for (const QModelIndex& index : m_outline->selectionModel()->selectedIndexes()) {
        if (const std::optional<KnowledgeOutlineItem> item = m_outlineModel->itemAt(index))
            items.insert(*item);
    }
    m_applyingSelection = true;
    if (items.size() != 1)
        m_viewModel->setOutlineSelectionSet(items);
    // One row chosen: its folder becomes the selection, and a document opens in the reader.
    m_viewModel->requestOutlineSelection(items);
    m_applyingSelection = false;
}

void KnowledgeLibraryNavigatorPane::showOutlineMenu(const QPoint& position)
{
    const QModelIndex index = m_outline->indexAt(position);
    const std::optional<KnowledgeOutlineItem> item = m_outlineModel->itemAt(index);
    if (!item || !m_viewModel)
        return;
    QMenu* menu = nullptr;
    if (item->kind == KnowledgeOutlineItem::Kind::folder) {
        menu = folderContextMenu(item->slug);
    } else {
        const KnowledgeSourceRow row = *m_outlineModel->documentAt(index);
        QList<KnowledgeDocumentRef> targets = selectedDocumentRefs();
        const bool inSelection = m_outline->selectionModel()->isSelected(index);
        if (!inSelection || targets.size() < 2)
            targets = {{item->slug, row.slug, row.filename.isEmpty() ? row.slug : row.filename}};
        menu = documentContextMenu(row, item->slug, targets);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_outline->viewport()->mapToGlobal(position));
}

QMenu* KnowledgeLibraryNavigatorPane::folderContextMenu(const QString& slug)
{
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    auto* menu = new QMenu(this);
    menu->addAction(tr("New Folder"), this, [model] {
        if (!model)
            return;
        model->setNewFolderName(QString());
        model->setShowNewFolderAlert(true);
    });
    menu->addAction(tr("Add Documents…"), this, [model, slug] {
        if (model)
            model->adding()->presentAddSheet(slug);
    });
    menu->addSeparator();
    QMenu* sort = menu->addMenu(tr("Sort By"));
    sort->setToolTipsVisible(true);
    auto* modes = new QActionGroup(sort);
    const KnowledgeCatalogSourceSortMode current = model->catalogSortMode(slug);
    for (KnowledgeCatalogSourceSortMode mode : KnowledgeCatalogSourceSortModes::allCases()) {
        QAction* choice = sort->addAction(catalogSortModeTitle(mode), this, [model, mode, slug] {
            if (model)
                model->setCatalogSortMode(mode, slug);
        });
        choice->setCheckable(true);
        choice->setChecked(mode == current);
        choice->setData(KnowledgeCatalogSourceSortModes::rawValue(mode));
        modes->addAction(choice);
    }
    menu->addSeparator();
    menu->addAction(tr("Rename…"), this, [model, slug] {
        if (!model)
            return;
        model->maintenance()->setRenameFolderDraft(model->folderLabel(slug));
        model->maintenance()->setFolderSlugPendingRename(slug);
    });
    menu->addAction(tr("Show Graph"), this, [model, slug] {
        if (!model)
            return;
        // Selected, expanded and opened as a click does, then the graph of that folder.
        model->startOperation([model, slug](CancelToken token) -> QCoro::Task<> {
            const std::optional<KnowledgeOutlineItem> folder = KnowledgeOutlineItem::folder(slug);
            co_await token.task(model->selectOutlineItem(token, folder));
            model->setPendingGraphExplorerPresentation(true);
        });
    });
    QAction* remove = menu->addAction(tr("Remove Folder…"), this, [model, slug] {
        if (model)
            model->maintenance()->setCorpusSlugPendingRemoval(slug);
    });
    remove->setEnabled(!model->jobs()->isFolderDigestRunning(slug));
    return menu;
}

QMenu* KnowledgeLibraryNavigatorPane::documentContextMenu(const KnowledgeSourceRow& row, const QString& folderSlug,
                                                          const QList<KnowledgeDocumentRef>& targets)
{
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    auto* menu = new QMenu(this);
    const KnowledgeLiveDocument::OpenTarget file = KnowledgeLiveDocument::openTarget(row.localPath);
    const bool onDisk = file.kind == KnowledgeLiveDocument::OpenTarget::Kind::open;
    const std::optional<QUrl> fileURL = onDisk ? std::optional<QUrl>(file.url) : std::nullopt;
    QAction* open = menu->addAction(KnowledgeLiveDocument::openButtonTitle(fileURL), this, [model, row] {
        if (model)
            model->openOriginalInDefaultApp(row);
    });
    open->setEnabled(onDisk);
    menu->addAction(tr("Rename…"), this, [this, row, folderSlug] { emit renameDocumentRequested(row, folderSlug); });
    // The selected folder's documents wait while that folder is being read.
    const std::optional<QString> selected = model->selectedSlug();
    const bool busy = selected && model->jobs()->isFolderDigestRunning(*selected) && *selected == folderSlug;
    QMenu* move = menu->addMenu(tr("Move To"));
    move->setEnabled(!busy);
    for (const KnowledgeCorpusRow& folder : model->moveTargetFolders(targets)) {
        const QString destination = folder.slug;
        move->addAction(folder.label.isEmpty() ? folder.slug : folder.label, this, [model, targets, destination] {
            if (model)
                model->startOperation([model, targets, destination](CancelToken token) {
                    return model->moveSelectedDocuments(token, targets, destination);
                });
        });
    }
    menu->addSeparator();
    const QString removeTitle = targets.size() < 2 ? tr("Remove from Library…")
                                                   : tr("Remove %1 from Library…").arg(targets.size());
    QAction* remove = menu->addAction(removeTitle, this, [this, row, folderSlug, targets] {
        if (targets.size() >= 2)
            emit bulkRemoveRequested(targets);
        else
            emit removeDocumentRequested(row, folderSlug);
    });
    remove->setEnabled(!busy);
    return menu;
}

QString KnowledgeLibraryNavigatorPane::catalogSortModeTitle(KnowledgeCatalogSourceSortMode mode)
{
    switch (mode) {
    case KnowledgeCatalogSourceSortMode::nameAscending:
        return tr("Title A–Z");
    case KnowledgeCatalogSourceSortMode::nameDescending:
        return tr("Title Z–A");
    case KnowledgeCatalogSourceSortMode::digestOrder:
        break;
    }
    return tr("Reading order");
}

void KnowledgeLibraryNavigatorPane::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    m_unifiedField->setTheme(theme);
    setTextColor(m_title, theme.ink.primary);
    m_attentionIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                                  KavoSystemColors::orange(ThemeLookup::currentAppearance()), 14,
                                                  devicePixelRatioF()));
    setTextColor(m_attentionText, theme.ink.secondary);
    setTextColor(m_reindexLabel, theme.ink.secondary);
    setTextColor(m_searchEmpty, theme.ink.secondary);
    m_reindexSpinner->setColor(theme.ink.secondary);
    m_rowDelegate->setTheme(theme);
    m_hitDelegate->setTheme(theme);
    m_searchHits->viewport()->update();
    setTextColor(m_loadingLabel, theme.ink.secondary);
    m_loadingSpinner->setColor(theme.ink.secondary);
    for (KnowledgeLibraryStateView* state : {m_emptyState, m_failureState})
        state->setTheme(theme);
    for (QWidget* list : {static_cast<QWidget*>(m_outline), static_cast<QWidget*>(m_searchHits)}) {
        setPaletteColor(list, QPalette::Base, Qt::transparent);
        setTextColor(list, theme.ink.primary);
    }
    for (int index = 0; index < m_searchHits->count(); ++index) {
        if (auto* row = qobject_cast<KnowledgeSearchHitRowView*>(m_searchHits->itemWidget(m_searchHits->item(index))))
            row->setTheme(theme);
    }
    refreshStatus();
}
