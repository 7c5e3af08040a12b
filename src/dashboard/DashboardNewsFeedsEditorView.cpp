#include "dashboard/DashboardNewsFeedsEditorView.h"

#include "dashboard/DashboardViewModel.h"
#include "design/KavoFonts.h"
#include "design/SavedWindowFrame.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WindowCloseDelegate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QShortcut>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPointer<DashboardNewsFeedsWindowController>& sharedNewsFeedsController()
{
    static QPointer<DashboardNewsFeedsWindowController> controller;
    return controller;
}

QFrame* newsFeedsDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

DashboardNewsFeedsEditorView::DashboardNewsFeedsEditorView(DashboardViewModel* viewModel, std::function<void()> onClose,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onClose(std::move(onClose))
{
    setMinimumSize(560, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(4);
    auto* title = new QLabel(tr("News feeds"), this);
    title->setFont(KavoFonts::withPixelSize(title->font(), 17, true));
    auto* caption = new QLabel(tr("RSS or Atom URLs — up to %1 sources.").arg(kFeedLimit), this);
    caption->setFont(KavoFonts::caption(caption->font()));
    header->addWidget(title);
    header->addWidget(caption);
    column->addLayout(header);
    column->addWidget(newsFeedsDivider(this));

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 12, 16, 0);
    toolbar->setSpacing(8);
    m_add = new QPushButton(SymbolIcon::icon(QStringLiteral("plus")), tr("Add feed"), this);
    m_remove = new QPushButton(SymbolIcon::icon(QStringLiteral("minus")), tr("Remove"), this);
    auto* restore = new QPushButton(tr("Restore defaults"), this);
    connect(m_add, &QPushButton::clicked, this, &DashboardNewsFeedsEditorView::addFeed);
    connect(m_remove, &QPushButton::clicked, this, &DashboardNewsFeedsEditorView::removeSelectedFeeds);
    connect(restore, &QPushButton::clicked, this, &DashboardNewsFeedsEditorView::restoreDefaults);
    toolbar->addWidget(m_add);
    toolbar->addWidget(m_remove);
    toolbar->addStretch(1);
    toolbar->addWidget(restore);
    column->addLayout(toolbar);

    m_table = new QTableWidget(0, 2, this);
    m_table->setHorizontalHeaderLabels({tr("Title"), tr("Feed URL")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setMinimumSectionSize(120);
    m_table->setColumnWidth(0, 160);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &DashboardNewsFeedsEditorView::updateButtons);
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_fillingTable)
            return;
        if (item->column() == 0)
            editRow(item->row(), item->text(), std::nullopt);
        else
            editRow(item->row(), std::nullopt, item->text());
    });
    auto* tableBox = new QVBoxLayout;
    tableBox->setContentsMargins(12, 8, 12, 8);
    tableBox->addWidget(m_table);
    column->addLayout(tableBox, 1);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setContentsMargins(16, 8, 16, 0);
    m_error->setFont(KavoFonts::caption(m_error->font()));
    m_error->hide();
    column->addWidget(m_error);
    column->addWidget(newsFeedsDivider(this));

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 16, 16, 16);
    bottom->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    connect(m_save, &QPushButton::clicked, this, &DashboardNewsFeedsEditorView::save);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cancel, &QPushButton::click);
    bottom->addWidget(cancel);
    bottom->addWidget(m_save);
    column->addLayout(bottom);

    ThemeLookup::bindTheme(this, [this, caption](const KavoTheme& theme) {
        setTextColor(caption, theme.ink.secondary);
        setTextColor(m_error, KavoSystemColors::red(ThemeLookup::currentAppearance()));
    });
    loadRows();
}

void DashboardNewsFeedsEditorView::loadRows()
{
    if (m_viewModel)
        m_rows = m_viewModel->currentNewsFeedEntries();
    refreshTable();
}

void DashboardNewsFeedsEditorView::addFeed()
{
    if (m_rows.size() > kFeedLimit - 1)
        return;
    DashboardNewsFeedEntry entry;
    entry.title = tr("New feed");
    m_rows.append(entry);
    refreshTable();
}

void DashboardNewsFeedsEditorView::removeFeeds(const QSet<QUuid>& selection)
{
    if (selection.size() >= m_rows.size()) {
        setErrorMessage(tr("Keep at least one feed."));
        return;
    }
    m_rows.removeIf([&selection](const DashboardNewsFeedEntry& entry) { return selection.contains(entry.id); });
    m_table->clearSelection();
    setErrorMessage(std::nullopt);
    refreshTable();
}

void DashboardNewsFeedsEditorView::removeSelectedFeeds()
{
    removeFeeds(selectedIDs());
}

void DashboardNewsFeedsEditorView::restoreDefaults()
{
    m_rows = DashboardNewsFeedEntry::defaultFeeds();
    m_table->clearSelection();
    setErrorMessage(std::nullopt);
    refreshTable();
}

void DashboardNewsFeedsEditorView::editRow(int row, const std::optional<QString>& title, const std::optional<QString>& url)
{
    if (row < 0 || row >= m_rows.size())
        return;
    if (title)
        m_rows[row].title = *title;
    if (url)
        m_rows[row].url = *url;
    setErrorMessage(std::nullopt);
}

void DashboardNewsFeedsEditorView::save()
{
    QList<DashboardNewsFeedEntry> entries;
    for (const DashboardNewsFeedEntry& row : m_rows) {
        DashboardNewsFeedEntry entry = row;
        entry.title = entry.title.trimmed();
        entry.url = entry.url.trimmed();
        if (!entry.url.isEmpty())
            entries.append(entry);
    }
    if (entries.isEmpty()) {
        setErrorMessage(tr("Add at least one feed URL."));
        return;
    }
    if (entries.size() > kFeedLimit) {
        setErrorMessage(tr("At most %1 feeds allowed.").arg(kFeedLimit));
        return;
    }
    QSet<QString> seen;
    for (const DashboardNewsFeedEntry& entry : entries) {
        const QUrl url(entry.url, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            setErrorMessage(tr("Each feed URL must start with http:// or https://"));
            return;
        }
        if (seen.contains(entry.url)) {
            setErrorMessage(tr("Duplicate feed URLs are not allowed."));
            return;
        }
        seen.insert(entry.url);
    }
    for (DashboardNewsFeedEntry& entry : entries) {
        if (entry.title.isEmpty())
            entry.title = DashboardNewsFeedEntry::suggestedTitle(entry.url);
    }
    m_isSaving = true;
    updateButtons();
    if (m_viewModel)
        m_viewModel->saveNewsFeeds(entries);
    if (m_onClose)
        m_onClose();
}

void DashboardNewsFeedsEditorView::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message && !message->isEmpty());
}

QSet<QUuid> DashboardNewsFeedsEditorView::selectedIDs() const
{
    QSet<QUuid> ids;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        if (index.row() < m_rows.size())
            ids.insert(m_rows.at(index.row()).id);
    }
    return ids;
}

void DashboardNewsFeedsEditorView::refreshTable()
{
    m_fillingTable = true;
    m_table->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(m_rows.at(row).title));
        m_table->setItem(row, 1, new QTableWidgetItem(m_rows.at(row).url));
    }
    m_fillingTable = false;
    updateButtons();
}

void DashboardNewsFeedsEditorView::updateButtons()
{
    m_add->setEnabled(m_rows.size() < kFeedLimit);
    m_remove->setEnabled(!m_table->selectionModel()->selectedRows().isEmpty() && m_rows.size() >= 2);
    m_save->setEnabled(!m_isSaving);
}

void DashboardNewsFeedsWindowController::present(DashboardViewModel* viewModel, QWidget* dashboardPanel)
{
    if (DashboardNewsFeedsWindowController* previous = sharedNewsFeedsController())
        previous->close();
    auto* controller = new DashboardNewsFeedsWindowController(viewModel);
    sharedNewsFeedsController() = controller;
    controller->show(viewModel, dashboardPanel);
}

QWidget* DashboardNewsFeedsWindowController::presentedWindow()
{
    DashboardNewsFeedsWindowController* controller = sharedNewsFeedsController();
    return controller ? controller->m_window.data() : nullptr;
}

void DashboardNewsFeedsWindowController::show(DashboardViewModel* viewModel, QWidget* dashboardPanel)
{
    // A dialog of the panel, so it does not count as a click elsewhere and the window manager
    // keeps it above the panel (X11 marks only dialog-like windows transient). The panel is kept
    // above other windows; the editor joins it there, else it is stacked under the panel.
    QWidget* panel = dashboardPanel ? dashboardPanel->window() : nullptr;
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    if (panel)
        flags |= Qt::WindowStaysOnTopHint;
    auto* window = new QWidget(panel, flags);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(tr("News feeds"));
    window->setMinimumSize(520, 320);
    window->resize(620, 420);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<DashboardNewsFeedsWindowController> self = this;
    layout->addWidget(new DashboardNewsFeedsEditorView(viewModel, [self] {
        if (self)
            self->close();
    }, window));
    m_window = window;
    // The controller goes with its window.
    connect(window, &QObject::destroyed, this, &QObject::deleteLater);
    if (panel) {
        layout->activate(); // the size the content asks for, before it is centred
        QRect frame(QPoint(), window->size());
        frame.moveCenter(panel->frameGeometry().center());
        window->move(frame.topLeft());
    }
    // A frame saved earlier replaces the centred one.
    const QString frameKey = QString::fromLatin1(frameAutosaveName);
    SavedWindowFrame::restore(window, frameKey, window->minimumSize());
    window->installEventFilter(new WindowCloseDelegate({}, [window, frameKey] { SavedWindowFrame::save(window, frameKey); }, window));
    window->show();
    window->raise();
    window->activateWindow();
}

void DashboardNewsFeedsWindowController::close()
{
    if (m_window)
        m_window->close();
}
