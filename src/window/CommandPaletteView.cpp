#include "window/CommandPaletteView.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleCurrentRow.h"
#include "platform/AccessibleFocusHold.h"
#include "window/CommandPaletteRanking.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

enum CommandPaletteRowRole {
    paletteTitleRole = Qt::UserRole + 1,
    paletteSubtitleRole,
    paletteSymbolRole,
    paletteHintRole,
    paletteBadgeRole,
    paletteSelectedRole,
};

constexpr int kCommandPaletteRowHeight = 44;

// Draws one result row: icon, title over subtitle, shortcut hint and the kind badge, on the
// accent-tinted highlight when selected.
class CommandPaletteRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kCommandPaletteRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const KavoTheme theme = ThemeLookup::currentTheme();
        const bool selected = index.data(paletteSelectedRole).toBool();
        const QColor tertiary = withAlpha(theme.ink.secondary, 0.65);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(4 + 4, 2, -4 - 4, -2);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(row, 8, 8);
            painter->fillPath(path, withAlpha(theme.accent.base, 0.22));
        }
        QRect content = option.rect.adjusted(12 + 4, 4, -12 - 4, -4);

        const QIcon icon = SymbolIcon::icon(index.data(paletteSymbolRole).toString());
        const QRect iconRect(content.left(), content.center().y() - 8, 18, 16);
        icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(iconRect.right() + 10);

        const QFont body = option.font;
        // Badge, then hint, from the right edge.
        const QString badge = index.data(paletteBadgeRole).toString();
        QFont badgeFont = KavoFonts::caption2(body);
        badgeFont.setWeight(QFont::DemiBold);
        const QFontMetrics badgeMetrics(badgeFont);
        const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 12;
        const QRectF badgeRect(content.right() - badgeWidth, content.center().y() - (badgeMetrics.height() + 4) / 2.0,
                               badgeWidth, badgeMetrics.height() + 4);
        QPainterPath badgePath;
        badgePath.addRoundedRect(badgeRect, 4, 4);
        painter->fillPath(badgePath, withAlpha(theme.ink.secondary, 0.14));
        painter->setFont(badgeFont);
        painter->setPen(theme.ink.secondary);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        int right = int(badgeRect.left()) - 10;

        const QString hint = index.data(paletteHintRole).toString();
        if (!hint.isEmpty()) {
            QFont hintFont = KavoFonts::monospaced();
            hintFont.setPointSizeF(KavoFonts::caption2(body).pointSizeF());
            const QFontMetrics hintMetrics(hintFont);
            const int hintWidth = hintMetrics.horizontalAdvance(hint);
            painter->setFont(hintFont);
            painter->setPen(tertiary);
            painter->drawText(QRect(right - hintWidth, content.top(), hintWidth, content.height()),
                              Qt::AlignVCenter | Qt::AlignRight, hint);
            right -= hintWidth + 10;
        }
        content.setRight(right);

        const QString subtitle = index.data(paletteSubtitleRole).toString();
        const QFontMetrics titleMetrics(body);
        const QFont captionFont = KavoFonts::caption(body);
        const QFontMetrics captionMetrics(captionFont);
        const int textHeight = titleMetrics.height() + (subtitle.isEmpty() ? 0 : 2 + captionMetrics.height());
        int y = content.center().y() - textHeight / 2;
        painter->setFont(body);
        painter->setPen(theme.ink.primary);
        painter->drawText(QRect(content.left(), y, content.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(paletteTitleRole).toString(), Qt::ElideRight, content.width()));
        if (!subtitle.isEmpty()) {
            y += titleMetrics.height() + 2;
            painter->setFont(captionFont);
            painter->setPen(theme.ink.secondary);
            painter->drawText(QRect(content.left(), y, content.width(), captionMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              captionMetrics.elidedText(subtitle, Qt::ElideRight, content.width()));
        }
        painter->restore();
    }
};

// A key cap and its label, for the footer.
QWidget* commandPaletteKeyHint(const QString& key, const QString& label, QWidget* parent)
{
    auto* hint = new QWidget(parent);
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* cap = new QLabel(key, hint);
    cap->setObjectName("paletteKeyCap");
    QFont capFont = KavoFonts::monospaced();
    capFont.setPointSizeF(KavoFonts::caption2(hint->font()).pointSizeF());
    cap->setFont(capFont);
    cap->setContentsMargins(6, 2, 6, 2);
    auto* text = new QLabel(label, hint);
    text->setObjectName("paletteKeyLabel");
    text->setFont(KavoFonts::caption2(hint->font()));
    row->addWidget(cap);
    row->addWidget(text);
    return hint;
}

} // namespace

CommandPaletteView::CommandPaletteView(QList<Conversation> conversations, QList<PaletteAction> actions,
                                       std::function<void(const Conversation&)> onOpenConversation,
                                       std::function<void(const PaletteAction&)> onRunAction, QWidget* parent)
    : QWidget(parent)
    , m_conversations(std::move(conversations))
    , m_actions(std::move(actions))
    , m_onOpenConversation(std::move(onOpenConversation))
    , m_onRunAction(std::move(onRunAction))
{
    setObjectName("CommandPaletteView");
    setFixedSize(paletteWidth, paletteHeight);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* search = new QWidget(this);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(16, 12, 16, 12);
    searchRow->setSpacing(10);
    m_commandIcon = new QLabel(search);
    m_field = new QLineEdit(search);
    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("Jump to a conversation or run a command…"));
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(16);
    m_field->setFont(fieldFont);
    m_clear = new QToolButton(search);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(SymbolIcon::icon("xmark.circle.fill"));
    m_clear->setAccessibleName(tr("Clear"));
    m_clear->setToolTip(tr("Clear"));
    m_clear->hide();
    searchRow->addWidget(m_commandIcon);
    searchRow->addWidget(m_field, 1);
    searchRow->addWidget(m_clear);
    column->addWidget(search);

    const auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setObjectName("paletteDivider");
        return line;
    };
    column->addWidget(divider());

    m_results = new QStackedWidget(this);
    m_model = new QStandardItemModel(this);
    m_list = new QListView(m_results);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CommandPaletteRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The highlighted row is the list's current and selected one, so a screen reader finds it
    // selected; the rows paint their own highlight.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The field keeps the keys; a screen reader still meets the list, and its rows by name.
    m_list->setAccessibleName(tr("Matches"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_results->addWidget(m_list);

    m_emptyState = new QWidget(m_results);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(10);
    empty->addStretch();
    auto* sparkles = new QLabel(m_emptyState);
    sparkles->setPixmap(SymbolIcon::icon("sparkles").pixmap(34, 34, QIcon::Disabled));
    sparkles->setAlignment(Qt::AlignCenter);
    auto* none = new QLabel(tr("No matches"), m_emptyState);
    m_noMatches = new AccessibleAnnouncement(m_emptyState);
    none->setObjectName("paletteSecondary");
    none->setAlignment(Qt::AlignCenter);
    auto* tip = new QLabel(tr("Try a conversation title or type an action like \"search\" or \"activity\"."), m_emptyState);
    tip->setObjectName("paletteTertiary");
    tip->setFont(KavoFonts::caption(font()));
    tip->setAlignment(Qt::AlignCenter);
    tip->setWordWrap(true);
    tip->setContentsMargins(30, 0, 30, 0);
    empty->addWidget(sparkles);
    empty->addWidget(none);
    empty->addWidget(tip);
    empty->addStretch();
    m_results->addWidget(m_emptyState);
    column->addWidget(m_results, 1);
    column->addWidget(divider());

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 8, 16, 8);
    footerRow->setSpacing(14);
    footerRow->addWidget(commandPaletteKeyHint(QStringLiteral("↑ ↓"), tr("Navigate"), footer));
    footerRow->addWidget(commandPaletteKeyHint(QStringLiteral("↵"), tr("Open"), footer));
    footerRow->addWidget(commandPaletteKeyHint(QStringLiteral("Esc"), tr("Close"), footer));
    footerRow->addStretch();
    m_count = new QLabel(footer);
    m_count->setObjectName("paletteTertiary");
    m_count->setFont(KavoFonts::caption2(font()));
    footerRow->addWidget(m_count);
    column->addWidget(footer);

    m_field->installEventFilter(this);
    m_list->installEventFilter(this);
    installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        const QString before = highlightedID();
        const bool firstSelected = m_list->selectionModel()->isRowSelected(0, m_list->rootIndex());
        m_selectedIndex = 0; // the best row after every keystroke
        rebuildRows();
        // Typing is heard as typing; the row Return runs is told only when another one takes its
        // place, as what the field selects: the first row newly selected Qt tells itself, the
        // first row selected still is told here. With none left, "No matches" is.
        if (highlightedID() != before && firstSelected && !showsEmptyState())
            announceCurrentRow(m_list, m_selectedIndex);
    });
    connect(m_field, &QLineEdit::returnPressed, this, &CommandPaletteView::activateSelection);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_field->clear(); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        setSelectedIndex(index.row());
        activateSelection();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    rebuildRows();
}

QDialog* CommandPaletteView::present(QWidget* window, QList<Conversation> conversations, QList<PaletteAction> actions,
                                     std::function<void(const Conversation&)> onOpenConversation,
                                     std::function<void(const PaletteAction&)> onRunAction)
{
    auto* sheet = new QDialog(window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(tr("Command Palette"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* palette = new CommandPaletteView(std::move(conversations), std::move(actions), std::move(onOpenConversation),
                                           std::move(onRunAction), sheet);
    const QPointer<QDialog> guard(sheet);
    palette->dismiss = [guard] {
        if (guard)
            guard->close();
    };
    layout->addWidget(palette);
    sheet->open();
    palette->searchField()->setFocus();
    return sheet;
}

QString CommandPaletteView::query() const
{
    return m_field->text();
}

void CommandPaletteView::setQuery(const QString& query)
{
    m_field->setText(query);
}

QList<PaletteItem> CommandPaletteView::filteredItems() const
{
    return CommandPaletteRanking::rankedItems(m_actions, m_conversations, m_field->text());
}

bool CommandPaletteView::showsEmptyState() const
{
    return m_results->currentWidget() == m_emptyState;
}

void CommandPaletteView::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    const int previous = m_selectedIndex;
    m_selectedIndex = index;
    for (const int row : {previous, index}) {
        if (QStandardItem* item = m_model->item(row))
            item->setData(row == m_selectedIndex, paletteSelectedRole);
    }
    // The keys stay in the search field; a screen reader hears the row Return now runs as the
    // list's selection moving to it.
    markCurrentRow();
}

void CommandPaletteView::moveSelection(int step)
{
    const int count = int(filteredItems().size());
    if (count == 0)
        return;
    setSelectedIndex(((m_selectedIndex + step) % count + count) % count);
}

void CommandPaletteView::activateSelection()
{
    const QList<PaletteItem> items = filteredItems();
    if (m_selectedIndex < 0 || m_selectedIndex >= items.size())
        return; // stays open
    const PaletteItem item = items.at(m_selectedIndex);
    // The palette gives the keys back to its window as it closes, and a sheet the command opens
    // takes them next: a screen reader hears only where they end up.
    AccessibleFocusHold::untilSettled();
    if (const PaletteAction* action = item.action()) {
        if (m_onRunAction)
            m_onRunAction(*action);
    } else if (m_onOpenConversation) {
        m_onOpenConversation(*item.conversation());
    }
    if (dismiss)
        dismiss();
    else
        close();
}

bool CommandPaletteView::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activateSelection();
        return true;
    case Qt::Key_Escape:
        if (dismiss)
            dismiss();
        else
            close();
        return true;
    case Qt::Key_Down:
        moveSelection(1);
        return true;
    case Qt::Key_Up:
        moveSelection(-1);
        return true;
    default:
        return false;
    }
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event)
{
    // Only keys meant for this palette's own widgets; other windows' keys pass untouched.
    if (event->type() == QEvent::KeyPress && (watched == m_field || watched == m_list || watched == this)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return QWidget::eventFilter(watched, event);
        if (handleKey(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(); // typing goes straight into the search field
}

void CommandPaletteView::rebuildRows()
{
    const QList<PaletteItem> items = filteredItems();
    // The rows are filled in place: the row a screen reader was just told of stays the same
    // element while the next keystroke changes what it shows, instead of going with the model.
    const int count = int(items.size());
    if (m_model->rowCount() > count)
        m_model->removeRows(count, m_model->rowCount() - count);
    for (int i = 0; i < count; ++i) {
        QStandardItem* item = m_model->item(i);
        const bool added = !item;
        if (added)
            item = new QStandardItem;
        const PaletteItem& entry = items.at(i);
        item->setData(entry.id(), Qt::UserRole);
        item->setData(entry.title(), paletteTitleRole);
        item->setData(entry.subtitle().value_or(QString()), paletteSubtitleRole);
        item->setData(entry.symbolName(), paletteSymbolRole);
        item->setData(entry.shortcutHint().value_or(QString()), paletteHintRole);
        item->setData(entry.badge(), paletteBadgeRole);
        item->setData(i == m_selectedIndex, paletteSelectedRole);
        item->setAccessibleText(entry.title());
        if (added)
            m_model->appendRow(item);
    }
    const bool matchesGone = items.isEmpty() && m_results->currentWidget() != m_emptyState;
    m_results->setCurrentWidget(items.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_list));
    if (matchesGone)
        m_noMatches->announce(tr("No matches"));
    m_count->setText(count == 1 ? tr("%1 match").arg(count) : tr("%1 matches").arg(count));
    markCurrentRow();
}

QString CommandPaletteView::highlightedID() const
{
    const QStandardItem* item = m_model->item(m_selectedIndex);
    return item && !showsEmptyState() ? item->data(Qt::UserRole).toString() : QString();
}

void CommandPaletteView::markCurrentRow()
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_model->rowCount())
        return;
    const QModelIndex row = m_model->index(m_selectedIndex, 0);
    // Selected only: the list never holds the keys, so its current row would be heard twice.
    m_list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(row, QAbstractItemView::PositionAtCenter);
}

void CommandPaletteView::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setPaletteColor(this, QPalette::Window, theme.surface.raised);
    setPaletteColor(m_list, QPalette::Base, theme.surface.raised);
    setTextColor(m_field, theme.ink.primary);
    setPaletteColor(m_field, QPalette::Base, theme.surface.raised);
    setPaletteColor(m_field, QPalette::PlaceholderText, withAlpha(theme.ink.secondary, 0.8));
    // The smallest words here keep the secondary colour: any fainter and they no longer read.
    const QColor tertiary = theme.ink.secondary;
    m_commandIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), theme.ink.secondary, 16, devicePixelRatioF()));
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("paletteTertiary"))
            setTextColor(label, tertiary);
        else if (label->objectName() == QLatin1String("paletteSecondary") ||
                 label->objectName() == QLatin1String("paletteKeyLabel"))
            setTextColor(label, theme.ink.secondary);
        else if (label->objectName() == QLatin1String("paletteKeyCap")) {
            setTextColor(label, theme.ink.primary); // on its tinted cap the secondary colour no longer reads
            label->setAutoFillBackground(true);
            setPaletteColor(label, QPalette::Window, withAlpha(theme.ink.secondary, 0.1));
        }
    }
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("paletteDivider")))
        setPaletteColor(line, QPalette::WindowText, theme.surface.separator);
    m_list->viewport()->update();
}
