#include "knowledge/KnowledgeLibraryFolderWorkspace.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/CanvasInspectorCover.h"
#include "design/ColorAlpha.h"
#include "design/EntranceTransition.h"
#include "design/KavoFonts.h"
#include "design/KavoLayout.h"
#include "design/MenuStaysInWindow.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeDocumentOutlineMenu.h"
#include "knowledge/KnowledgeLibraryActionsMenu.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgePDFReaderView.h"
#include "knowledge/KnowledgeProposedOriginalBanner.h"
#include "knowledge/KnowledgeReaderBreadcrumb.h"
#include "knowledge/KnowledgeReaderPane.h"
#include "knowledge/KnowledgeReaderPaneRules.h"
#include "knowledge/KnowledgeReaderTab.h"
#include "knowledge/KnowledgeReaderTypographyControls.h"
#include "knowledge/SegmentedPickerItem.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The workspace's inset at its sides.
constexpr int kFolderWorkspaceInset = 16;

} // namespace

KnowledgeLibraryFolderWorkspace::KnowledgeLibraryFolderWorkspace(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_libraryToggle(new QToolButton(this))
    , m_breadcrumb(new KnowledgeReaderBreadcrumb(this))
    , m_actions(new QToolButton(this))
    , m_tabs(new QTabBar(this))
    , m_find(new QToolButton(this))
    , m_edit(new QPushButton(tr("Edit"), this))
    , m_zoom(new KnowledgeOriginalZoomControls(this))
    , m_outline(new KnowledgeDocumentOutlineMenu(viewModel, this))
    , m_typography(new KnowledgeReaderTypographyControls(this))
    , m_cleanup(new QWidget(this))
    , m_cleanupSpinner(new InlineSpinner(m_cleanup))
    , m_cleanupText(new QLabel(tr("Cleaning up…"), m_cleanup))
    , m_proposedBanner(new KnowledgeProposedOriginalBanner(viewModel, this))
    , m_pane(new KnowledgeReaderPane(viewModel, this))
{
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFolderWorkspaceInset, 12, kFolderWorkspaceInset, 12);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_libraryToggle->setAutoRaise(true);
    connect(m_libraryToggle, &QToolButton::clicked, this, [] {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setValue(kNavigatorCollapsedKey, !defaults.boolValue(kNavigatorCollapsedKey, false));
    });
    UserDefaults::standard().observe(kNavigatorCollapsedKey, this, [this] { refreshLibraryToggle(); });
    header->addWidget(m_libraryToggle);
    connect(m_breadcrumb, &KnowledgeReaderBreadcrumb::folderRequested, this, [this](const QString& slug) {
        QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
        if (model)
            model->startOperation([model, slug](CancelToken token) { return model->selectFolder(token, slug); });
    });
    header->addWidget(m_breadcrumb, 1);

    m_actions->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    m_actions->setToolTip(tr("More actions"));
    m_actions->setAccessibleName(tr("More"));
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setAutoRaise(true);
    auto* menu = new KnowledgeLibraryActionsMenu(viewModel, m_actions);
    connect(menu, &KnowledgeLibraryActionsMenu::renameDocumentRequested, this,
            &KnowledgeLibraryFolderWorkspace::renameDocumentRequested);
    connect(menu, &KnowledgeLibraryActionsMenu::removeDocumentRequested, this,
            &KnowledgeLibraryFolderWorkspace::removeDocumentRequested);
    connect(menu, &KnowledgeLibraryActionsMenu::reimportFolderRequested, this,
            &KnowledgeLibraryFolderWorkspace::reimportFolderRequested);
    connect(menu, &KnowledgeLibraryActionsMenu::showGraphRequested, this, [this] {
        if (m_viewModel)
            m_viewModel->setPendingGraphExplorerPresentation(true);
    });
    connect(menu, &KnowledgeLibraryActionsMenu::exploreConnectionsRequested, this, [this] {
        if (m_viewModel)
            m_viewModel->connections()->setPendingConnectionsExplorerPresentation(true);
    });
    m_actions->setMenu(menu);
    // The button ends the header at the window's edge: its menu opens towards the window.
    MenuStaysInWindow::install(menu, m_actions);
    header->addWidget(m_actions, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(8);
    m_tabs->setDrawBase(false);
    m_tabs->setAccessibleName(tr("Reading view"));
    connect(m_tabs, &QTabBar::tabBarClicked, this, &KnowledgeLibraryFolderWorkspace::chooseTab);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    // The current tab's controls: the original's zoom, or the outline and typography.
    tabRow->addWidget(m_zoom);
    tabRow->addWidget(m_outline);
    tabRow->addWidget(m_typography);
    m_find->setIcon(SymbolIcon::icon(QStringLiteral("magnifyingglass")));
    m_find->setToolTip(tr("Find in document"));
    m_find->setAutoRaise(true);
    connect(m_find, &QToolButton::clicked, m_pane, &KnowledgeReaderPane::openFind);
    tabRow->addWidget(m_find);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->reader()->requestSourceEditing();
    });
    tabRow->addWidget(m_edit);
    auto* cleanup = new QHBoxLayout(m_cleanup);
    cleanup->setContentsMargins(0, 0, 0, 0);
    cleanup->setSpacing(6);
    cleanup->addWidget(m_cleanupSpinner);
    m_cleanupText->setFont(KavoFonts::caption(font()));
    cleanup->addWidget(m_cleanupText);
    tabRow->addWidget(m_cleanup);
    layout->addLayout(tabRow);
    // The banner sits above the pane's edit bar and folder banners.
    layout->addWidget(m_proposedBanner);
    layout->addWidget(m_pane, 1);

    connect(viewModel, &KnowledgeLibraryViewModel::selectionChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::readerChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::catalogChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::sourceEditingChanged, this, &KnowledgeLibraryFolderWorkspace::refresh);
    refresh();
    refreshLibraryToggle();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
}

bool KnowledgeLibraryFolderWorkspace::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType())
        refreshLibraryToggle();
    // A layout request follows a change of what the parts need (a banner or the question coming).
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize
        || event->type() == QEvent::LayoutRequest)
        keepClearOfInspector();
    return QWidget::event(event);
}

QSize KnowledgeLibraryFolderWorkspace::minimumSizeHint() const
{
    // Else the window would lay its columns out again for a pane that floats over this one.
    QSize size = QWidget::minimumSizeHint();
    size.rwidth() -= m_paneClearance;
    return size;
}

void KnowledgeLibraryFolderWorkspace::keepClearOfInspector()
{
    // A pane floating over the column's right part would hide the header's actions, the reader's
    // text and the add question's buttons: the workspace ends where the pane begins, though
    // never narrower than its rows need.
    auto* column = layout();
    const int covered = CanvasInspectorCover::coveredRight(this);
    const int needed = column->minimumSize().width() - m_paneClearance;
    const int clearance = std::clamp(covered, 0, std::max(0, width() - needed));
    if (clearance == m_paneClearance)
        return;
    m_paneClearance = clearance;
    QMargins margins = column->contentsMargins();
    margins.setRight(kFolderWorkspaceInset + clearance);
    column->setContentsMargins(margins);
}

void KnowledgeLibraryFolderWorkspace::refreshLibraryToggle()
{
    m_libraryToggle->setVisible(KavoLayoutEnvironment::layout(this) == KavoLayout::Modern);
    const bool collapsed = UserDefaults::standard().boolValue(kNavigatorCollapsedKey, false);
    const QString label = collapsed ? tr("Show Library") : tr("Hide Library");
    m_libraryToggle->setToolTip(label);
    m_libraryToggle->setAccessibleName(label);
}

void KnowledgeLibraryFolderWorkspace::showCleanupIndicator(bool shown)
{
    if (shown == !m_cleanup->isHidden())
        return;
    const MotionContext motion = MotionContextProvider::shared().context();
    const MotionAnimation fade = motion.isSuppressed() ? MotionAnimation::linear(0) : MotionAnimation::easeInOut(0.15);
    if (shown) {
        m_cleanup->show();
        EntranceTransition::play(m_cleanup, fade);
    } else {
        EntranceTransition::playExit(m_cleanup, fade);
    }
}

QString KnowledgeLibraryFolderWorkspace::readerTabTitle(KnowledgeReaderTab tab)
{
    switch (tab) {
    case KnowledgeReaderTab::original:
        return tr("Original");
    case KnowledgeReaderTab::reading:
        return tr("Reading");
    case KnowledgeReaderTab::source:
        return tr("Text");
    case KnowledgeReaderTab::synthesis:
        break;
    }
    return tr("Summary");
}

QString KnowledgeLibraryFolderWorkspace::titleText() const
{
    return m_breadcrumb->primaryText();
}

QString KnowledgeLibraryFolderWorkspace::subtitleText() const
{
    return m_breadcrumb->content().documentTitle;
}

QString KnowledgeLibraryFolderWorkspace::readerTextShown() const
{
    return m_pane->readingText()->toPlainText();
}

KnowledgePDFReaderView* KnowledgeLibraryFolderWorkspace::originalPane() const
{
    return m_pane->originalPane();
}

QList<KnowledgeReaderTab> KnowledgeLibraryFolderWorkspace::offeredTabs(bool hasOriginal)
{
    if (hasOriginal)
        return {KnowledgeReaderTab::original, KnowledgeReaderTab::reading, KnowledgeReaderTab::synthesis};
    return {KnowledgeReaderTab::reading, KnowledgeReaderTab::source, KnowledgeReaderTab::synthesis};
}

void KnowledgeLibraryFolderWorkspace::rebuildTabs(bool hasOriginal)
{
    if (m_tabsForOriginal == hasOriginal)
        return;
    m_tabsForOriginal = hasOriginal;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (KnowledgeReaderTab tab : offeredTabs(hasOriginal))
        segmentedPickerItem(m_tabs, tab, &KnowledgeLibraryFolderWorkspace::readerTabTitle);
}

void KnowledgeLibraryFolderWorkspace::refresh()
{
    if (!m_viewModel)
        return;
    m_breadcrumb->setContent(KnowledgeReaderBreadcrumb::contentFor(*m_viewModel));
    rebuildTabs(m_viewModel->selectedSourceHasOriginal());
    selectSegmentedPickerValue(m_tabs, std::optional<KnowledgeReaderTab>(m_viewModel->reader()->readerTab()));

    const KnowledgeReaderTab tab = m_viewModel->reader()->readerTab();
    const bool textTab = tab == KnowledgeReaderTab::reading || tab == KnowledgeReaderTab::source;
    const bool document = m_viewModel->selectedSourceID().has_value();
    m_find->setVisible(textTab && document);
    m_zoom->setVisible(document && tab == KnowledgeReaderTab::original);
    m_typography->setVisible(document && tab == KnowledgeReaderTab::reading);
    if (document && tab == KnowledgeReaderTab::reading)
        m_outline->refresh();
    else
        m_outline->setVisible(false);
    if (m_typography->isHidden() && m_typography->isPresented())
        m_typography->setPresented(false);
    showCleanupIndicator(m_viewModel->reader()->mainModelCleanupInProgress());
    m_find->setEnabled(!m_viewModel->reader()->sourceEditing());
    // Editing is offered where the model accepts it: the text tab, and the reading tab of a
    // document with an original.
    const bool editableTab = tab == KnowledgeReaderTab::source
                             || (tab == KnowledgeReaderTab::reading && m_viewModel->selectedSourceHasOriginal());
    m_edit->setVisible(editableTab && m_viewModel->selectedSourceID().has_value() && !m_viewModel->reader()->sourceEditing());
    m_edit->setEnabled(m_viewModel->reader()->canBeginSourceEditing());
    m_edit->setToolTip(KnowledgeReaderPaneRules::editHelpText(m_viewModel->reader()->readerPageIndexOK()));
}

void KnowledgeLibraryFolderWorkspace::chooseTab(int index)
{
    if (!m_viewModel || index < 0)
        return;
    const std::optional<KnowledgeReaderTab> tab = segmentedPickerValue<KnowledgeReaderTab>(m_tabs->tabData(index));
    if (!tab || *tab == m_viewModel->reader()->readerTab())
        return;
    // The model may hold the switch while edits are unsaved; the reader follows only a switch.
    m_viewModel->reader()->selectReaderTab(*tab);
    if (m_viewModel->reader()->readerTab() != *tab)
        return;
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    model->startOperation([model](CancelToken token) { return model->reader()->refreshReaderForCurrentTab(token); });
}

void KnowledgeLibraryFolderWorkspace::setTheme(const KavoTheme& theme)
{
    m_breadcrumb->setTheme(theme);
    setTextColor(m_tabs, theme.ink.primary);
    setTextColor(m_cleanupText, theme.ink.secondary);
    // The header's glyphs in the appearance's ink, so they read on a dark canvas too.
    const QColor glyph = theme.ink.primary;
    m_actions->setIcon(SymbolIcon::tinted(QStringLiteral("ellipsis.circle"), glyph));
    m_libraryToggle->setIcon(SymbolIcon::tinted(QStringLiteral("sidebar.leading"), glyph));
    m_find->setIcon(SymbolIcon::tinted(QStringLiteral("magnifyingglass"), glyph));
    m_outline->setIcon(SymbolIcon::tinted(QStringLiteral("list.bullet.indent"), glyph));
    m_typography->setIcon(SymbolIcon::tinted(QStringLiteral("textformat.size"), glyph));
    m_zoom->zoomOutButton()->setIcon(SymbolIcon::tinted(QStringLiteral("minus"), glyph));
    m_zoom->zoomInButton()->setIcon(SymbolIcon::tinted(QStringLiteral("plus"), glyph));
    setTextColor(m_zoom->zoomLabel(), theme.ink.secondary);
    m_cleanupSpinner->setColor(theme.ink.secondary);
    m_pane->setTheme(theme);
}
