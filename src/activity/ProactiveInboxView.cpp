#include "activity/ProactiveInboxView.h"

#include "activity/ActivityViewModel.h"
#include "activity/InboxViewPieces.h"
#include "design/BusyBar.h"
#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MenuStaysInWindow.h"
#include "design/ThemeLookup.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

ProactiveInboxView::ProactiveInboxView(Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("ProactiveInboxView"));
    setFixedWidth(panelWidth);
    setMaximumHeight(panelMaxHeight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(3);
    m_title = inboxText(tr("On my mind"), KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize + 1, true), header);
    headerColumn->addWidget(m_title);
    m_subtitle = inboxText(tr("Notes, and a few things that need a yes"),
                           KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1), header);
    headerColumn->addWidget(m_subtitle);
    m_selectionCount = inboxText(QString(), KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize), header);
    m_selectionCount->setObjectName(QStringLiteral("InboxSelectionCount"));
    headerColumn->addWidget(m_selectionCount);
    root->addWidget(header);
    root->addWidget(inboxDivider(this, 0));

    auto* triage = new QWidget(this);
    auto* triageColumn = new QVBoxLayout(triage);
    triageColumn->setContentsMargins(12, 8, 12, 8);
    triageColumn->setSpacing(8);
    auto* triageRow = new QHBoxLayout;
    triageRow->setSpacing(8);
    m_filterPicker = new QComboBox(triage);
    m_filterPicker->setAccessibleName(tr("Filter"));
    m_filterPicker->setFixedWidth(140);
    for (const InboxTriageFilter& filter : InboxTriageFilter::allCases())
        m_filterPicker->addItem(filter.label(), filter.rawValue());
    connect(m_filterPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        setSelectedFilter(index == 1 ? InboxTriageFilter::archived : InboxTriageFilter::onMyMind);
    });
    triageRow->addWidget(m_filterPicker);
    triageRow->addStretch(1);
    m_fileButton = new QToolButton(triage);
    m_fileButton->setText(tr("File"));
    m_fileButton->setPopupMode(QToolButton::InstantPopup);
    m_fileMenu = new QMenu(m_fileButton);
    m_fileButton->setMenu(m_fileMenu);
    MenuStaysInWindow::install(m_fileMenu, m_fileButton);
    triageRow->addWidget(m_fileButton);
    triageColumn->addLayout(triageRow);
    m_errorLine = inboxText(QString(), KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize), triage);
    m_errorLine->setObjectName(QStringLiteral("InboxErrorLine"));
    triageColumn->addWidget(m_errorLine);
    root->addWidget(triage);

    m_content = new QStackedWidget(this);
    m_statePanel = new QWidget(m_content);
    auto* stateColumn = new QVBoxLayout(m_statePanel);
    stateColumn->setContentsMargins(24, 32, 24, 32);
    stateColumn->setSpacing(8);
    stateColumn->addStretch(1);
    auto* spinner = makeBusyBar(QSize(120, 6), m_statePanel);
    m_stateSpinner = spinner;
    stateColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_stateSymbol = new QLabel(m_statePanel);
    m_stateSymbol->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateSymbol);
    m_stateTitle = inboxText(QString(), KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1), m_statePanel);
    m_stateTitle->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateTitle);
    m_stateHint = inboxText(QString(), KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize), m_statePanel);
    m_stateHint->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateHint);
    stateColumn->addStretch(1);
    m_content->addWidget(m_statePanel);
    m_listArea = new QScrollArea(m_content);
    m_listArea->setFrameShape(QFrame::NoFrame);
    m_listArea->setWidgetResizable(true);
    m_listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards' controls are the stops; the list scrolls to the one Tab reaches.
    m_listArea->setFocusPolicy(Qt::NoFocus);
    keepFocusInView(m_listArea);
    m_listBody = new QWidget(m_listArea);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_listArea->setWidget(m_listBody);
    m_listArea->viewport()->setAutoFillBackground(false);
    m_listBody->setAutoFillBackground(false);
    m_content->addWidget(m_listArea);
    root->addWidget(m_content, 1);

    m_undoBanner = new QFrame(this);
    m_undoBanner->setObjectName(QStringLiteral("InboxUndoBanner"));
    auto* bannerRow = new QHBoxLayout(m_undoBanner);
    bannerRow->setContentsMargins(8, 8, 8, 8);
    m_undoLabel = inboxText(QString(), KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1), m_undoBanner);
    bannerRow->addWidget(m_undoLabel, 1);
    auto* dismiss = new QToolButton(m_undoBanner);
    dismiss->setText(tr("Dismiss"));
    dismiss->setAutoRaise(true);
    connect(dismiss, &QToolButton::clicked, this, &ProactiveInboxView::dismissUndoMessage);
    bannerRow->addWidget(dismiss);
    root->addWidget(m_undoBanner);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    rebuild();
}

ProactiveInboxView* ProactiveInboxView::forModel(ActivityViewModel* model, Callbacks callbacks, QWidget* parent)
{
    auto* view = new ProactiveInboxView(std::move(callbacks), parent);
    if (!model)
        return view;
    const QPointer<ActivityViewModel> source = model;
    const auto pullInbox = [view, source] {
        if (!source)
            return;
        view->setLoading(source->inboxLoading());
        view->setError(source->inboxError());
        view->setItems(source->inboxItems());
    };
    const auto pullArchived = [view, source] {
        if (!source)
            return;
        view->setArchivedLoading(source->archivedInboxLoading());
        view->setArchivedError(source->archivedInboxError());
        view->setArchivedItems(source->archivedInboxItems());
    };
    const auto pullProjects = [view, source] {
        if (source)
            view->setProjects(source->captureProjects());
    };
    pullInbox();
    pullArchived();
    pullProjects();
    connect(model, &ActivityViewModel::inboxItemsChanged, view, pullInbox);
    connect(model, &ActivityViewModel::inboxLoadingChanged, view, pullInbox);
    connect(model, &ActivityViewModel::inboxErrorChanged, view, pullInbox);
    connect(model, &ActivityViewModel::archivedInboxChanged, view, pullArchived);
    connect(model, &ActivityViewModel::captureProjectsChanged, view, pullProjects);
    return view;
}

// --- inputs ----------------------------------------------------------------------------------------------

namespace {

QStringList inboxIDs(const QList<ProactiveInboxItem>& items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (const ProactiveInboxItem& item : items)
        ids.append(item.id);
    return ids;
}

} // namespace

void ProactiveInboxView::setItems(const QList<ProactiveInboxItem>& items)
{
    if (items == m_items)
        return;
    const bool idsChanged = inboxIDs(items) != inboxIDs(m_items);
    m_items = items;
    if (idsChanged)
        dropStaleLoadingItem();
    rebuild();
}

void ProactiveInboxView::setArchivedItems(const QList<ProactiveInboxItem>& items)
{
    if (items == m_archivedItems)
        return;
    const bool idsChanged = inboxIDs(items) != inboxIDs(m_archivedItems);
    m_archivedItems = items;
    if (idsChanged)
        dropStaleLoadingItem();
    rebuild();
}

void ProactiveInboxView::setArchivedLoading(bool loading)
{
    if (loading == m_archivedLoading)
        return;
    m_archivedLoading = loading;
    rebuild();
}

void ProactiveInboxView::setArchivedError(const std::optional<QString>& error)
{
    if (error == m_archivedError)
        return;
    m_archivedError = error;
    rebuild();
}

void ProactiveInboxView::setProjects(const QList<CaptureProject>& projects)
{
    if (projects == m_projects)
        return;
    m_projects = projects;
    rebuild();
}

void ProactiveInboxView::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    rebuild();
}

void ProactiveInboxView::setError(const std::optional<QString>& error)
{
    if (error == m_error)
        return;
    m_error = error;
    rebuild();
}

void ProactiveInboxView::dropStaleLoadingItem()
{
    if (!m_loadingItemID)
        return;
    const QString& id = *m_loadingItemID;
    const auto has = [&id](const QList<ProactiveInboxItem>& list) {
        return std::any_of(list.cbegin(), list.cend(), [&id](const ProactiveInboxItem& item) { return item.id == id; });
    };
    if (!has(m_items) && !has(m_archivedItems))
        m_loadingItemID.reset();
}

// --- state -------------------------------------------------------------------------------------------------

void ProactiveInboxView::setSelectedFilter(InboxTriageFilter filter)
{
    if (filter == m_selectedFilter)
        return;
    m_selectedFilter = filter;
    {
        const QSignalBlocker blocker(m_filterPicker);
        m_filterPicker->setCurrentIndex(filter == InboxTriageFilter::archived ? 1 : 0);
    }
    if (filter == InboxTriageFilter::archived && m_callbacks.onShowArchived)
        m_callbacks.onShowArchived();
    rebuild();
}

void ProactiveInboxView::setSelected(const ProactiveInboxItem& item, bool selected)
{
    const bool changed = selected ? !m_selectedIDs.contains(item.id) : m_selectedIDs.contains(item.id);
    if (!changed)
        return;
    if (selected)
        m_selectedIDs.insert(item.id);
    else
        m_selectedIDs.remove(item.id);
    refreshHeader();
}

void ProactiveInboxView::setNewProjectName(const QString& name)
{
    m_newProjectName = name;
    if (m_sheetName && m_sheetName->text() != name)
        m_sheetName->setText(name);
    if (m_sheetCreate)
        m_sheetCreate->setEnabled(canCreateProject());
}

QList<ProactiveInboxItem> ProactiveInboxView::visibleItems() const
{
    QList<ProactiveInboxItem> visible;
    if (m_selectedFilter == InboxTriageFilter::onMyMind) {
        for (const ProactiveInboxItem& item : m_items) {
            if (item.status != QLatin1String("archived"))
                visible.append(item);
        }
    } else {
        for (const ProactiveInboxItem& item : m_archivedItems) {
            if (item.status == QLatin1String("archived"))
                visible.append(item);
        }
    }
    return visible;
}

ProactiveInboxView::Content ProactiveInboxView::content() const
{
    const bool onMyMind = m_selectedFilter == InboxTriageFilter::onMyMind;
    const bool sourceEmpty = onMyMind ? m_items.isEmpty() : m_archivedItems.isEmpty();
    const bool loading = onMyMind ? m_loading : m_archivedLoading;
    const std::optional<QString>& error = onMyMind ? m_error : m_archivedError;
    if (loading && sourceEmpty)
        return Content::loading;
    if (error && sourceEmpty)
        return Content::error;
    if (!visibleItems().isEmpty())
        return Content::list;
    return Content::empty;
}
