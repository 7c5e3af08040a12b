#include "activity/ProactiveInboxView.h"

#include "activity/ActivityViewModel.h"
#include "activity/InboxItemWording.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/FlowLayout.h"
#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/KeyboardFocusRing.h"
#include "design/MenuStaysInWindow.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/StreamingReveal.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WrappedTextLabel.h"
#include "text/GraphemeText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

constexpr int kInboxApproveWidth = 60;
constexpr int kInboxTagChipLimit = 2;
constexpr int kInboxChipTextLimit = 40;
constexpr int kInboxChipAccessibleLimit = 120;
constexpr int kInboxTagIDLimit = 96;

QLabel* inboxText(const QString& text, const QFont& font, QWidget* parent, int maxLines = 0)
{
    if (maxLines > 0) {
        // Held to its lines with "…" where the rest is left out, which its tooltip then shows:
        // a height cap would cut a line through its letters.
        auto* limited = new WrappedTextLabel(parent);
        limited->setFont(font);
        limited->setLineLimit(maxLines);
        limited->setWholeText(text);
        return limited;
    }
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

QFrame* inboxDivider(QWidget* parent, int leadingInset)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("InboxDivider"));
    line->setFixedHeight(1);
    line->setContentsMargins(leadingInset, 0, 0, 0);
    line->setProperty("leadingInset", leadingInset);
    return line;
}

// A chip: an optional symbol and a one-line text on a capsule.
QWidget* inboxChip(const QString& symbol, const QString& text, const QString& accessible, QWidget* parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("InboxChip"));
    chip->setAccessibleName(accessible);
    chip->setStyleSheet(QStringLiteral("QFrame#InboxChip { background: %1; border-radius: 8px; }")
                            .arg(withAlpha(theme.ink.secondary, 0.14).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(3);
    if (!symbol.isEmpty()) {
        auto* icon = new QLabel(chip);
        icon->setPixmap(SymbolIcon::pixmap(symbol, theme.ink.secondary, 10, chip->devicePixelRatioF()));
        row->addWidget(icon);
    }
    auto* label = new QLabel(text, chip);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("InboxChipText"));
    label->setFont(KavoFonts::withPixelSize(label->font(), KavoFonts::kCaption2PixelSize));
    setTextColor(label, theme.ink.secondary);
    row->addWidget(label);
    return chip;
}

} // namespace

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

// --- actions ------------------------------------------------------------------------------------------------

void ProactiveInboxView::fileSelection(const CaptureProject& project)
{
    QList<ProactiveInboxItem> collected;
    for (const ProactiveInboxItem& item : visibleItems()) {
        if (m_selectedIDs.contains(item.id))
            collected.append(item);
    }
    m_selectedIDs.clear();
    refreshHeader();
    const QString name = project.name;
    if (collected.isEmpty()) {
        showUndoMessage(QStringLiteral("Filed 0 note(s) to ") + name);
        return;
    }
    // The line counts the notes the backend filed, once every answer is in.
    struct BulkFiling
    {
        int pending = 0;
        int filed = 0;
    };
    auto tally = std::make_shared<BulkFiling>();
    tally->pending = int(collected.size());
    const QPointer<ProactiveInboxView> self = this;
    for (const ProactiveInboxItem& item : std::as_const(collected)) {
        if (!m_callbacks.onFile) {
            --tally->pending;
            continue;
        }
        m_callbacks.onFile(item, project, [self, tally, name](bool filed) {
            tally->filed += filed ? 1 : 0;
            if (--tally->pending > 0 || !self || tally->filed == 0)
                return;
            self->showUndoMessage(QStringLiteral("Filed ") + QString::number(tally->filed) + QStringLiteral(" note(s) to ")
                                  + name);
        });
    }
}

ProactiveInboxView::Completion ProactiveInboxView::completionFor(const QString& itemID)
{
    const QPointer<ProactiveInboxView> self = this;
    return [self, itemID] {
        if (!self || self->m_loadingItemID != itemID)
            return;
        self->m_loadingItemID.reset();
        self->rebuild();
    };
}

void ProactiveInboxView::approve(const ProactiveInboxItem& item)
{
    if (m_loadingItemID)
        return;
    m_loadingItemID = item.id;
    rebuild();
    if (m_callbacks.onApprove)
        m_callbacks.onApprove(item, completionFor(item.id));
}

void ProactiveInboxView::engage(const ProactiveInboxItem& item)
{
    if (m_loadingItemID)
        return;
    m_loadingItemID = item.id;
    rebuild();
    if (m_callbacks.onEngage)
        m_callbacks.onEngage(item, completionFor(item.id));
}

void ProactiveInboxView::dismissOrDelete(const ProactiveInboxItem& item)
{
    m_leavingItemID = item.id;
    if (item.itemType == QLatin1String("capture")) {
        if (m_callbacks.onDelete)
            m_callbacks.onDelete(item);
    } else if (m_callbacks.onDismiss) {
        m_callbacks.onDismiss(item);
    }
}

void ProactiveInboxView::startNewProject(const ProactiveInboxItem& item)
{
    m_projectTargetItem = item;
    showSheet();
}

void ProactiveInboxView::fileItem(const ProactiveInboxItem& item, const CaptureProject& project)
{
    if (!m_callbacks.onFile)
        return;
    const QPointer<ProactiveInboxView> self = this;
    const QString name = project.name;
    m_callbacks.onFile(item, project, [self, name](bool filed) {
        if (self && filed)
            self->showUndoMessage(QStringLiteral("Filed to ") + name);
    });
}

void ProactiveInboxView::archiveItem(const ProactiveInboxItem& item)
{
    if (!m_callbacks.onArchive)
        return;
    const QPointer<ProactiveInboxView> self = this;
    m_callbacks.onArchive(item, [self](bool archived) {
        if (self && archived)
            self->showUndoMessage(tr("Archived note"));
    });
}

void ProactiveInboxView::unarchiveItem(const ProactiveInboxItem& item)
{
    if (!m_callbacks.onUnarchive)
        return;
    const QPointer<ProactiveInboxView> self = this;
    m_callbacks.onUnarchive(item, [self](bool moved) {
        if (self && moved)
            self->showUndoMessage(tr("Moved note back to On my mind"));
    });
}

bool ProactiveInboxView::canCreateProject() const
{
    return !m_newProjectName.trimmed().isEmpty();
}

void ProactiveInboxView::cancelNewProject()
{
    m_projectTargetItem.reset();
    m_newProjectName.clear();
    closeSheet();
}

void ProactiveInboxView::createNewProject()
{
    if (!canCreateProject())
        return;
    const QString name = m_newProjectName;
    const std::optional<ProactiveInboxItem> item = m_projectTargetItem;
    m_projectTargetItem.reset();
    m_newProjectName.clear();
    closeSheet();
    if (m_callbacks.onCreateProject)
        m_callbacks.onCreateProject(name, item);
}

void ProactiveInboxView::showSheet()
{
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    auto* sheet = new QDialog(this);
    m_sheet = sheet;
    sheet->setObjectName(QStringLiteral("InboxNewProjectSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(320);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(inboxText(tr("New Project"), KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize + 1, true), sheet));
    column->addWidget(inboxText(tr("Create a project and file this note there."),
                                KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1), sheet));
    m_sheetName = new QLineEdit(sheet);
    m_sheetName->setPlaceholderText(tr("Project name"));
    m_sheetName->setText(m_newProjectName);
    column->addWidget(m_sheetName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), sheet);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_sheetCreate = new QPushButton(tr("Create"), sheet);
    m_sheetCreate->setDefault(true);
    m_sheetCreate->setEnabled(canCreateProject());
    buttons->addWidget(m_sheetCreate);
    column->addLayout(buttons);
    connect(m_sheetName, &QLineEdit::textChanged, this, [this](const QString& text) { setNewProjectName(text); });
    connect(cancel, &QPushButton::clicked, this, &ProactiveInboxView::cancelNewProject);
    connect(m_sheetCreate, &QPushButton::clicked, this, &ProactiveInboxView::createNewProject);
    connect(sheet, &QDialog::rejected, this, [this] {
        if (m_projectTargetItem)
            cancelNewProject();
    });
    sheet->show();
}

void ProactiveInboxView::closeSheet()
{
    QDialog* sheet = m_sheet;
    m_sheet = nullptr;
    m_sheetName = nullptr;
    m_sheetCreate = nullptr;
    if (sheet) {
        sheet->hide();
        sheet->deleteLater();
    }
}

void ProactiveInboxView::showUndoMessage(const QString& text)
{
    m_lastUndoMessage = text;
    const quint64 serial = ++m_undoSerial;
    const QPointer<ProactiveInboxView> self = this;
    QTimer::singleShot(undoMessageMs, this, [self, serial] {
        // Each message clears only itself; a newer one keeps its own full time.
        if (self && self->m_undoSerial == serial) {
            self->m_lastUndoMessage.reset();
            self->refreshHeader();
        }
    });
    refreshHeader();
}

void ProactiveInboxView::dismissUndoMessage()
{
    m_lastUndoMessage.reset();
    refreshHeader();
}

QMenu* ProactiveInboxView::makeItemMenu(const ProactiveInboxItem& item, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("InboxItemMenu"));
    const QPointer<ProactiveInboxView> self = this;
    const bool capture = item.itemType == QLatin1String("capture");
    const auto add = [menu](QMenu* into, const QString& title, std::function<void()> action) {
        QAction* entry = into->addAction(title);
        entry->setObjectName(title);
        QObject::connect(entry, &QAction::triggered, menu, std::move(action));
        return entry;
    };
    if (showsApproveButton(item)) {
        add(menu, tr("Approve"), [self, item] {
            if (self)
                self->approve(item);
        })->setEnabled(!m_loadingItemID);
    }
    add(menu, tr("Discuss"), [self, item] {
        if (self)
            self->engage(item);
    })->setEnabled(!m_loadingItemID);
    if (capture) {
        QMenu* file = menu->addMenu(tr("File"));
        file->setObjectName(QStringLiteral("File"));
        add(file, tr("New Project…"), [self, item] {
            if (self)
                self->startNewProject(item);
        });
        file->addSeparator();
        for (const CaptureProject& project : std::as_const(m_projects)) {
            add(file, project.name, [self, item, project] {
                if (self)
                    self->fileItem(item, project);
            });
        }
        add(menu, tr("Process"), [self, item] {
            if (self && self->m_callbacks.onProcess)
                self->m_callbacks.onProcess(item);
        });
        if (item.status != QLatin1String("archived")) {
            add(menu, tr("Archive"), [self, item] {
                if (self)
                    self->archiveItem(item);
            });
        } else {
            add(menu, tr("Move to On my mind"), [self, item] {
                if (self)
                    self->unarchiveItem(item);
            });
        }
        add(menu, tr("Delete"), [self, item] {
            if (self && self->m_callbacks.onDelete)
                self->m_callbacks.onDelete(item);
        })->setProperty("destructive", true);
    } else {
        add(menu, tr("Delete"), [self, item] {
            if (self && self->m_callbacks.onDismiss)
                self->m_callbacks.onDismiss(item);
        });
    }
    return menu;
}

// --- pure rules -------------------------------------------------------------------------------------------

QString ProactiveInboxView::cappedText(const QString& text, int limit)
{
    if (GraphemeText::countUpTo(text, limit + 1) <= limit)
        return text;
    return GraphemeText::left(text, limit - 1) + QChar(0x2026);
}

QList<ProactiveInboxView::InboxTagChip> ProactiveInboxView::tagChips(const QStringList& tags, int limit)
{
    QList<InboxTagChip> chips;
    QSet<QString> seenNames;
    QSet<QString> usedIDs;
    for (const QString& tag : tags) {
        if (chips.size() >= limit)
            break;
        QString name = tag.trimmed();
        while (name.startsWith(QLatin1Char('#')))
            name.remove(0, 1);
        name = name.trimmed();
        if (name.isEmpty() || seenNames.contains(name))
            continue;
        seenNames.insert(name);
        InboxTagChip chip;
        chip.label = cappedText(QStringLiteral("#") + name, kInboxChipTextLimit);
        chip.accessibilityLabel = cappedText(QStringLiteral("#") + name, kInboxChipAccessibleLimit);
        const qsizetype length = GraphemeText::count(name);
        chip.id = length > kInboxTagIDLimit ? GraphemeText::left(name, 40) + QChar(0x2026) + QString::number(length)
                                                  + QChar(0x2026) + GraphemeText::dropLeft(name, length - 16)
                                            : name;
        if (usedIDs.contains(chip.id))
            chip.id += QLatin1Char('|') + QString::number(chips.size());
        usedIDs.insert(chip.id);
        chips.append(chip);
    }
    return chips;
}

bool ProactiveInboxView::isPendingObservation(const ProactiveInboxItem& item)
{
    return item.kind == QLatin1String("observation") && item.approvalStatus == QLatin1String("pending");
}

bool ProactiveInboxView::showsApproveButton(const ProactiveInboxItem& item)
{
    return isPendingObservation(item) && !isNotifyObservation(item);
}

ProactiveInboxView::DiscussButton ProactiveInboxView::discussButton(const ProactiveInboxItem& item)
{
    if (!isPendingObservation(item))
        return DiscussButton::prominent;
    return canDiscussInChat(item) ? DiscussButton::bordered : DiscussButton::none;
}

// --- building -----------------------------------------------------------------------------------------------

QWidget* ProactiveInboxView::cardFor(const QString& id) const
{
    for (QWidget* card : m_cards) {
        if (card->property("itemID").toString() == id)
            return card;
    }
    return nullptr;
}

void ProactiveInboxView::refreshHeader()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_selectionCount->setVisible(!m_selectedIDs.isEmpty());
    m_selectionCount->setText(QString::number(m_selectedIDs.size()) + tr(" selected"));
    m_fileButton->setVisible(!m_selectedIDs.isEmpty());
    m_fileMenu->clear();
    for (const CaptureProject& project : std::as_const(m_projects)) {
        QAction* entry = m_fileMenu->addAction(project.name);
        connect(entry, &QAction::triggered, this, [this, project] { fileSelection(project); });
    }
    m_undoBanner->setVisible(m_lastUndoMessage.has_value());
    m_undoLabel->setText(m_lastUndoMessage.value_or(QString()));
    m_undoBanner->setStyleSheet(QStringLiteral("QFrame#InboxUndoBanner { background: %1; }")
                                    .arg(withAlpha(theme.ink.secondary, 0.10).name(QColor::HexArgb)));
    for (QCheckBox* box : m_listBody->findChildren<QCheckBox*>())
        box->setChecked(m_selectedIDs.contains(box->property("itemID").toString()));
}

void ProactiveInboxView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_subtitle, theme.ink.secondary);
    setTextColor(m_selectionCount, theme.ink.secondary);
    setTextColor(m_errorLine, KavoSystemColors::orange(ThemeLookup::currentAppearance()));
    setTextColor(m_undoLabel, theme.ink.primary);
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("InboxDivider"))) {
        const int inset = line->property("leadingInset").toInt();
        line->setStyleSheet(QStringLiteral("QFrame#InboxDivider { border: none; border-left: %1px solid transparent; background: %2; }")
                                .arg(inset)
                                .arg(theme.surface.separator.name(QColor::HexArgb)));
    }
    rebuild();
}

bool ProactiveInboxView::startCardLeaving()
{
    const QString id = m_leavingItemID;
    if (id.isEmpty() || !m_hasShownList)
        return false;
    // Still listed (the request is on its way, or failed): the card stays.
    for (const ProactiveInboxItem& item : visibleItems()) {
        if (item.id == id)
            return false;
    }
    m_leavingItemID.clear();
    QWidget* card = nullptr;
    for (QWidget* shown : std::as_const(m_cards)) {
        if (shown->property("itemID").toString() == id)
            card = shown;
    }
    if (!card)
        return false;
    // A spring (0.34 s, no bounce), or the short linear fade under reduce motion or "calm".
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const bool calm = motion.reduceMotion() || motion.rawPreference() == QLatin1String("calm");
    const MotionAnimation leaving = calm ? MotionFade::instant() : MotionAnimation::spring(MotionDuration::medium, 1.0);
    m_cardLeaving = true;
    const QPointer<ProactiveInboxView> self = this;
    streamingReveal(card, StreamingReveal::Edge::Top)->remove(leaving, [self] {
        if (!self)
            return;
        self->m_cardLeaving = false;
        self->rebuild();
    });
    return true;
}

void ProactiveInboxView::rebuild()
{
    // The dismissed card leaves first; the list is rebuilt when it is gone.
    if (m_cardLeaving || startCardLeaving())
        return;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool onMyMind = m_selectedFilter == InboxTriageFilter::onMyMind;
    const std::optional<QString>& error = onMyMind ? m_error : m_archivedError;
    const bool sourceEmpty = onMyMind ? m_items.isEmpty() : m_archivedItems.isEmpty();
    m_errorLine->setVisible(error && !sourceEmpty);
    m_errorLine->setText(error.value_or(QString()));

    // Cards go later: a rebuild may run inside a click of one of their buttons.
    m_cards.clear();
    while (QLayoutItem* leftover = m_listLayout->takeAt(0)) {
        if (QWidget* widget = leftover->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete leftover;
    }

    const Content shown = content();
    m_stateSpinner->setVisible(shown == Content::loading);
    m_stateSymbol->setVisible(shown != Content::loading);
    m_stateHint->setVisible(shown == Content::error || (shown == Content::empty && onMyMind));
    switch (shown) {
    case Content::loading:
        m_stateTitle->setText(tr("Loading notes and projects…"));
        setTextColor(m_stateTitle, theme.ink.secondary);
        m_content->setCurrentWidget(m_statePanel);
        break;
    case Content::error:
        m_stateSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"),
                                                    KavoSystemColors::orange(ThemeLookup::currentAppearance()), 22, devicePixelRatioF()));
        m_stateTitle->setText(error.value_or(QString()));
        m_stateHint->setText(tr("The backend may still be starting. Try again in a moment."));
        setTextColor(m_stateTitle, theme.ink.secondary);
        setTextColor(m_stateHint, withAlpha(theme.ink.secondary, 0.7));
        m_content->setCurrentWidget(m_statePanel);
        break;
    case Content::empty:
        m_stateSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("tray"), theme.ink.secondary, 22, devicePixelRatioF()));
        m_stateTitle->setText(m_selectedFilter.emptyStateText());
        m_stateHint->setText(tr("Write a note, or save a thought from the Quick Panel with %1.")
                                 .arg(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
        setTextColor(m_stateTitle, theme.ink.secondary);
        setTextColor(m_stateHint, withAlpha(theme.ink.secondary, 0.7));
        m_content->setCurrentWidget(m_statePanel);
        break;
    case Content::list: {
        const QList<ProactiveInboxItem> visible = visibleItems();
        QSet<QString> shownNow;
        for (qsizetype i = 0; i < visible.size(); ++i) {
            QWidget* card = makeCard(visible.at(i), visible.at(i).id == visible.last().id);
            m_cards.append(card);
            m_listLayout->addWidget(card);
            shownNow.insert(visible.at(i).id);
            // Rows that join a list already on screen come in from the top (a fade when motion is calm).
            if (m_hasShownList && !m_shownCardIDs.contains(visible.at(i).id))
                streamingReveal(card, StreamingReveal::Edge::Top)->insert(MotionRule::springUnlessCalm());
            if (visible.at(i).id != visible.last().id) {
                QFrame* divider = inboxDivider(m_listBody, 16);
                divider->setStyleSheet(QStringLiteral("QFrame#InboxDivider { border: none; margin-left: 16px; background: %1; }")
                                           .arg(theme.surface.separator.name(QColor::HexArgb)));
                m_listLayout->addWidget(divider);
            }
        }
        m_listLayout->addStretch(1);
        m_content->setCurrentWidget(m_listArea);
        m_shownCardIDs = shownNow;
        m_hasShownList = true;
        break;
    }
    }
    refreshHeader();
    emit contentRebuilt();
}

QWidget* ProactiveInboxView::makeCard(const ProactiveInboxItem& item, bool last)
{
    Q_UNUSED(last)
    auto* card = new QWidget(m_listBody);
    card->setObjectName(QStringLiteral("InboxCard"));
    card->setProperty("itemID", item.id);
    card->setContextMenuPolicy(Qt::CustomContextMenu);
    const QPointer<ProactiveInboxView> self = this;
    connect(card, &QWidget::customContextMenuRequested, this, [this, card, item](const QPoint& position) {
        QMenu* menu = makeItemMenu(item, card);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(card->mapToGlobal(position));
    });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    if (item.itemType == QLatin1String("capture")) {
        auto* box = new QCheckBox(card);
        box->setAccessibleName(tr("Select note"));
        box->setProperty("itemID", item.id);
        box->setChecked(m_selectedIDs.contains(item.id));
        connect(box, &QCheckBox::toggled, this, [this, item](bool checked) { setSelected(item, checked); });
        row->addWidget(box, 0, Qt::AlignTop);
    }
    row->addWidget(makeContentColumn(item, card), 1, Qt::AlignTop);
    row->addSpacing(4);
    row->addWidget(makeActionColumn(item, card), 0, Qt::AlignTop);
    return card;
}

QWidget* ProactiveInboxView::makeContentColumn(const ProactiveInboxItem& item, QWidget* parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* content = inboxText(item.content, KavoFonts::withPixelSize(font(), KavoFonts::kCalloutPixelSize + 1), column, 5);
    content->setObjectName(QStringLiteral("InboxCardContent"));
    setTextColor(content, theme.ink.primary);
    layout->addWidget(content);
    if (isDirectActionObservation(item) && !item.body.isEmpty()) {
        QLabel* preview = inboxText(item.body, KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kCaptionPixelSize), column);
        preview->setObjectName(QStringLiteral("InboxCardPreview"));
        preview->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 8px; }")
                                   .arg(theme.surface.raised.name(QColor::HexArgb), theme.ink.primary.name(QColor::HexArgb)));
        layout->addWidget(preview);
    }
    if (const std::optional<QString> explanation = deliverableExplanation(item)) {
        QLabel* label = inboxText(*explanation, KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize), column);
        setTextColor(label, theme.ink.secondary);
        layout->addWidget(label);
    }
    if (!item.approvalErrorSummary.isEmpty()) {
        QLabel* label = inboxText(item.approvalErrorSummary, KavoFonts::withPixelSize(font(), KavoFonts::kCaption2PixelSize), column, 3);
        label->setObjectName(QStringLiteral("InboxCardError"));
        setTextColor(label, KavoSystemColors::red(appearance));
        layout->addWidget(label);
    }
    if (!item.detail.isEmpty()) {
        QLabel* label = inboxText(item.detail, KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize + 1), column, 3);
        setTextColor(label, theme.ink.secondary);
        layout->addWidget(label);
    }
    auto* chips = new QWidget(column);
    chips->setObjectName(QStringLiteral("InboxChipRow"));
    auto* chipFlow = new FlowLayout(5, chips);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    chipFlow->addWidget(inboxChip(QString(), kindLabel(item), kindLabel(item), chips));
    if (const std::optional<QString> source = sourceLabel(item))
        chipFlow->addWidget(inboxChip(QString(), *source, *source, chips));
    if (const std::optional<QString> tier = approvalTierLabel(item))
        chipFlow->addWidget(inboxChip(approvalTierSymbol(item).value_or(QString()), *tier, *tier, chips));
    if (isNotifyObservation(item))
        chipFlow->addWidget(inboxChip(QStringLiteral("bell"), tr("Notice"), tr("Notice only — no action needed"), chips));
    if (const std::optional<QString> note = autoStartNote(item))
        chipFlow->addWidget(inboxChip(QStringLiteral("bolt.fill"), *note, *note, chips));
    const QString project = item.projectName.trimmed();
    if (!project.isEmpty()) {
        const QString shown = cappedText(project, kInboxChipTextLimit);
        const QString accessible = cappedText(project, kInboxChipAccessibleLimit);
        QWidget* chip = inboxChip(QStringLiteral("folder"), shown, accessible, chips);
        chip->setObjectName(QStringLiteral("InboxChip"));
        chip->setProperty("projectChip", true);
        if (accessible != shown)
            chip->setToolTip(accessible);
        chipFlow->addWidget(chip);
    }
    for (const InboxTagChip& tag : tagChips(item.tags, kInboxTagChipLimit))
        chipFlow->addWidget(inboxChip(QString(), tag.label, tag.accessibilityLabel, chips));
    layout->addWidget(chips);
    return column;
}

QWidget* ProactiveInboxView::makeActionColumn(const ProactiveInboxItem& item, QWidget* parent)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const bool busyHere = m_loadingItemID == item.id;
    const bool busyAny = m_loadingItemID.has_value();
    const QPointer<ProactiveInboxView> self = this;
    const auto busyText = [] { return QStringLiteral("…"); };

    if (showsApproveButton(item)) {
        auto* approveButton = new QPushButton(busyHere ? busyText() : approveButtonLabel(item), column);
        approveButton->setObjectName(QStringLiteral("InboxApprove"));
        approveButton->setFixedWidth(kInboxApproveWidth + 16);
        approveButton->setDefault(true);
        approveButton->setEnabled(!busyAny);
        KeyboardFocusRing::attach(approveButton, 6);
        connect(approveButton, &QPushButton::clicked, this, [self, item] {
            if (self)
                self->approve(item);
        });
        layout->addWidget(approveButton, 0, Qt::AlignHCenter);
    }
    const DiscussButton discuss = discussButton(item);
    if (discuss != DiscussButton::none) {
        const bool prominent = discuss == DiscussButton::prominent;
        const QString title = prominent ? tr("Discuss") : discussButtonLabel(item);
        auto* discussButtonWidget = new QPushButton(prominent && busyHere ? busyText() : title, column);
        discussButtonWidget->setObjectName(QStringLiteral("InboxDiscuss"));
        discussButtonWidget->setFixedWidth(kInboxApproveWidth + 16);
        discussButtonWidget->setFlat(!prominent);
        discussButtonWidget->setDefault(prominent);
        discussButtonWidget->setEnabled(!busyAny);
        // The style draws no focus on a default or flat button of the card.
        KeyboardFocusRing::attach(discussButtonWidget, 6);
        connect(discussButtonWidget, &QPushButton::clicked, this, [self, item] {
            if (self)
                self->engage(item);
        });
        layout->addWidget(discussButtonWidget, 0, Qt::AlignHCenter);
    }
    const bool capture = item.itemType == QLatin1String("capture");
    auto* dismiss = new QToolButton(column);
    dismiss->setObjectName(QStringLiteral("InboxDismiss"));
    dismiss->setAutoRaise(true);
    dismiss->setIcon(SymbolIcon::tinted(QStringLiteral("xmark"), theme.ink.secondary));
    dismiss->setToolTip(capture ? tr("Delete note") : tr("Dismiss"));
    dismiss->setAccessibleName(capture ? tr("Delete note") : tr("Dismiss item"));
    connect(dismiss, &QToolButton::clicked, this, [self, item] {
        if (self)
            self->dismissOrDelete(item);
    });
    layout->addWidget(dismiss, 0, Qt::AlignHCenter);
    auto* more = new QToolButton(column);
    more->setObjectName(QStringLiteral("InboxMore"));
    more->setAutoRaise(true);
    more->setIcon(SymbolIcon::tinted(QStringLiteral("ellipsis.circle"), theme.ink.secondary));
    more->setToolTip(tr("More actions"));
    more->setAccessibleName(tr("More actions"));
    more->setPopupMode(QToolButton::InstantPopup);
    QMenu* actions = makeItemMenu(item, more);
    more->setMenu(actions);
    // The card's last control: its menu would run past the popover's edge.
    MenuStaysInWindow::install(actions, more);
    layout->addWidget(more, 0, Qt::AlignHCenter);
    return column;
}
