#include "settings/BackgroundListBox.h"

#include "app/ModalDialogs.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "design/BusyBar.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/JsonMembers.h"
#include "settings/ListEditButtonIcon.h"
#include "settings/PrefsFormText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBackgroundListLayoutBatch = 100;

} // namespace

BackgroundListBox::BackgroundListBox(Kind kind, PreferencesViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_viewModel(viewModel),
      m_changes(std::make_unique<PaneAction>(PaneActionFields{}, nullptr, nullptr, PaneAction::Overlap::Allowed))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::StyledPanel);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);

    m_area = new QStackedWidget(box);
    m_spinner = makeBusyBar(m_area);
    m_spinner->setMaximumHeight(6);
    auto* spinnerPage = new QWidget(m_area);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(m_spinner);
    spinnerLayout->addStretch(1);
    spinnerPage->setMinimumHeight(60);
    m_list = new QListWidget(m_area);
    m_list->setAlternatingRowColors(true);
    m_list->setMinimumHeight(80);
    m_list->setMaximumHeight(160);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A long list is measured and laid out a batch per turn, not all in the turn it arrives.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(kBackgroundListLayoutBatch);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        if (!selected.isEmpty())
            m_selectedID = selected.first()->data(Qt::UserRole).toString();
        m_remove->setEnabled(m_selectedID.has_value());
    });
    m_empty = new QLabel(m_area);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMinimumHeight(60);
    m_empty->setFont(KavoFonts::callout(font()));
    ThemeLookup::bindTheme(m_empty, [empty = m_empty](const KavoTheme& theme) { setTextColor(empty, theme.ink.secondary); });
    m_area->addWidget(spinnerPage);
    m_area->addWidget(m_list);
    m_area->addWidget(m_empty);
    boxLayout->addWidget(m_area);
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    boxLayout->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 3, 6, 3);
    bar->setSpacing(4);
    m_add = new QToolButton(box);
    m_add->setAutoRaise(true);
    m_add->setIcon(listEditButtonIcon(QStringLiteral("plus")));
    // Two such lists share the pane: the names say which one a button acts on.
    m_add->setAccessibleName(kind == Kind::Watchlist ? tr("Add page to watchlist") : tr("Add feed"));
    connect(m_add, &QToolButton::clicked, this, &BackgroundListBox::openAddSheet);
    m_remove = new QToolButton(box);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(listEditButtonIcon(QStringLiteral("minus")));
    m_remove->setAccessibleName(kind == Kind::Watchlist ? tr("Remove page from watchlist") : tr("Remove feed"));
    connect(m_remove, &QToolButton::clicked, this, &BackgroundListBox::removeSelected);
    bar->addWidget(m_add);
    bar->addWidget(m_remove);
    bar->addStretch(1);
    boxLayout->addLayout(bar);
    outer->addWidget(box);

    m_errorLine = PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), this);
    m_errorLine->setFont(KavoFonts::caption(font()));
    outer->addWidget(m_errorLine);
    refresh();
}

BackgroundListBox::~BackgroundListBox() = default;

QList<BackgroundListBox::Item> BackgroundListBox::items(const QList<QJsonObject>& entries, Kind kind)
{
    QList<Item> rows;
    for (const QJsonObject& entry : entries) {
        if (!entry.value(QStringLiteral("id")).isString())
            continue;
        Item item;
        item.id = entry.value(QStringLiteral("id")).toString();
        item.url = stringMember(entry, QStringLiteral("url"));
        item.label = stringMember(entry, QStringLiteral("label"));
        if (kind == Kind::Watchlist)
            item.lastChecked = stringMember(entry, QStringLiteral("last_checked_ts"));
        rows.append(item);
    }
    return rows;
}

QString BackgroundListBox::emptyText() const
{
    if (m_kind == Kind::Feeds)
        return tr("No feeds subscribed");
    return m_monitoring ? tr("No pages watched yet \u2014 add a URL here or say Watch this page in chat.")
                        : tr("No pages on the watchlist.");
}

void BackgroundListBox::setMonitoringEnabled(bool enabled)
{
    m_monitoring = enabled;
    refresh();
}

void BackgroundListBox::refresh()
{
    QList<Item> shown = items(m_entries, m_kind);
    m_empty->setText(emptyText());
    if (shown.isEmpty())
        m_area->setCurrentIndex(m_loading ? 0 : 2);
    else
        m_area->setCurrentWidget(m_list);
    // The rows are made again only when what they show changed.
    if (shown != m_items || m_list->count() != shown.size()) {
        m_items = std::move(shown);
        fillRows();
    }
    m_remove->setEnabled(m_selectedID.has_value());
    PrefsFormText::setMessage(m_errorLine, m_actionError.value_or(QString()));
}

void BackgroundListBox::fillRows()
{
    m_list->blockSignals(true);
    m_list->clear();
    for (const Item& item : m_items) {
        QStringList lines{item.label.isEmpty() ? item.url : item.label};
        if (!item.label.isEmpty())
            lines << item.url;
        if (!item.lastChecked.isEmpty())
            lines << tr("Last checked: ") + item.lastChecked;
        auto* row = new QListWidgetItem(lines.join(QLatin1Char('\n')), m_list);
        row->setData(Qt::UserRole, item.id);
        if (m_selectedID == item.id)
            row->setSelected(true);
    }
    m_list->blockSignals(false);
}

QCoro::Task<> BackgroundListBox::load(CancelToken token)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        co_return;
    m_loading = true;
    refresh();
    QCoro::Task<PreferencesViewModel::LoadResult> fetching = fetchEntries(model, token);
    const PreferencesViewModel::LoadResult result = co_await token.task(std::move(fetching));
    m_entries = result.items;
    m_actionError = result.error;
    m_loading = false;
    refresh();
    emit loaded();
}

QCoro::Task<PreferencesViewModel::LoadResult> BackgroundListBox::fetchEntries(PreferencesViewModel* model, CancelToken token)
{
    if (m_kind == Kind::Watchlist)
        return model->loadWatchlist(std::move(token));
    return model->loadFeeds(std::move(token));
}

QCoro::Task<PreferencesViewModel::ChangeResult> BackgroundListBox::addEntry(PreferencesViewModel* model, CancelToken token,
                                                                           const QString& url, const QString& label)
{
    if (m_kind == Kind::Watchlist)
        return model->addWatchTarget(std::move(token), url, label);
    return model->addFeed(std::move(token), url, label);
}

QCoro::Task<PreferencesViewModel::ChangeResult> BackgroundListBox::removeEntry(PreferencesViewModel* model, CancelToken token,
                                                                              const QString& id)
{
    if (m_kind == Kind::Watchlist)
        return model->removeWatchTarget(std::move(token), id);
    return model->removeFeed(std::move(token), id);
}

void BackgroundListBox::openAddSheet()
{
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    const bool watchlist = m_kind == Kind::Watchlist;
    auto* sheet = new QDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(400);
    makeDialogModalOver(sheet, window());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* title = new QLabel(watchlist ? tr("Add Page to Watchlist") : tr("Add RSS / Atom Feed"), sheet);
    title->setFont(KavoFonts::withPixelSize(font(), 14, true));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto addField = [sheet, layout](const QString& caption, const QString& placeholder, const QString& text) {
        auto* label = new QLabel(caption, sheet);
        QFont medium = label->font();
        medium.setWeight(QFont::Medium);
        label->setFont(medium);
        auto* field = new QLineEdit(text, sheet);
        field->setPlaceholderText(placeholder);
        layout->addWidget(label);
        layout->addWidget(field);
        return field;
    };
    m_sheetURL = addField(watchlist ? tr("Page URL") : tr("Feed URL"),
                          watchlist ? QStringLiteral("https://example.com/page") : QStringLiteral("https://example.com/feed.xml"),
                          m_draftURL);
    m_sheetLabel = addField(tr("Label (optional)"), watchlist ? tr("e.g. Pricing page") : tr("e.g. Hacker News"), m_draftLabel);
    connect(m_sheetURL, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draftURL = text;
        refreshSheet();
    });
    connect(m_sheetLabel, &QLineEdit::textChanged, this, [this](const QString& text) { m_draftLabel = text; });
    m_sheetError = PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), sheet);
    m_sheetError->setFont(KavoFonts::caption(font()));
    layout->addWidget(m_sheetError);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), sheet);
    connect(cancel, &QPushButton::clicked, this, &BackgroundListBox::cancelAdd);
    m_sheetBusy = makeBusyBar(QSize(40, 6), sheet);
    m_sheetAdd = new QPushButton(tr("Add"), sheet);
    m_sheetAdd->setDefault(true);
    connect(m_sheetAdd, &QPushButton::clicked, this, &BackgroundListBox::submitAdd);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_sheetBusy);
    buttons->addWidget(m_sheetAdd);
    layout->addLayout(buttons);
    // Escape goes through Cancel.
    connect(sheet, &QDialog::rejected, this, &BackgroundListBox::cancelAdd);
    m_sheet = sheet;
    refreshSheet();
    sheet->open();
}

void BackgroundListBox::refreshSheet()
{
    if (!m_sheet)
        return;
    m_sheetAdd->setEnabled(!m_draftURL.trimmed().isEmpty() && !m_addInProgress);
    m_sheetBusy->setVisible(m_addInProgress);
    PrefsFormText::setMessage(m_sheetError, m_addError.value_or(QString()));
}

void BackgroundListBox::cancelAdd()
{
    m_draftURL.clear();
    m_draftLabel.clear();
    m_addError.reset();
    m_addInProgress = false;
    if (QDialog* sheet = m_sheet) {
        m_sheet = nullptr;
        sheet->blockSignals(true);
        sheet->close();
    }
}

void BackgroundListBox::submitAdd()
{
    PreferencesViewModel* model = m_viewModel;
    const QString url = m_draftURL.trimmed();
    if (!model || url.isEmpty() || m_addInProgress)
        return;
    m_addError.reset();
    m_addInProgress = true;
    refreshSheet();
    const QString label = m_draftLabel.trimmed();
    m_changes->run(PaneAction::quietly([this, model, url, label](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<PreferencesViewModel::ChangeResult> adding = addEntry(model, token, url, label);
        const PreferencesViewModel::ChangeResult result = co_await token.task(std::move(adding));
        m_addInProgress = false;
        if (result.ok) {
            cancelAdd();
            QCoro::Task<> reloading = load(token);
            co_await token.task(std::move(reloading));
        } else {
            // The sheet stays open with what was typed.
            m_addError = result.message;
            refreshSheet();
        }
        emit changeFinished();
    }));
}

void BackgroundListBox::removeSelected()
{
    PreferencesViewModel* model = m_viewModel;
    if (!model || !m_selectedID)
        return;
    const QString id = *m_selectedID;
    m_actionError.reset();
    refresh();
    m_changes->run(PaneAction::quietly([this, model, id](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<PreferencesViewModel::ChangeResult> removing = removeEntry(model, token, id);
        const PreferencesViewModel::ChangeResult result = co_await token.task(std::move(removing));
        if (result.ok) {
            m_selectedID.reset();
            QCoro::Task<> reloading = load(token);
            co_await token.task(std::move(reloading));
        } else {
            m_actionError = result.message;
            refresh();
        }
        emit changeFinished();
    }));
}
