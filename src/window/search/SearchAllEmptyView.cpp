#include "window/search/SearchAllEmptyView.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "window/search/SearchAllPresentation.h"
#include "window/search/SearchShortcutRow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kEmptyViewSpacing = 14;
constexpr int kEmptyViewMinimumGap = 12;
constexpr int kEmptyViewSymbolSize = 40;
constexpr int kShortcutSectionMargin = 20;
constexpr int kShortcutBlockMaxWidth = 360;
constexpr qreal kShortcutBlockRadius = 6;

// The rounded, lightly filled block behind saved or recent rows.
class SearchShortcutBlockFrame : public QWidget
{
public:
    explicit SearchShortcutBlockFrame(QWidget* parent) : QWidget(parent) {}
    void setFill(const QColor& fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kShortcutBlockRadius, kShortcutBlockRadius);
        painter.fillPath(shape, m_fill);
    }

private:
    QColor m_fill;
};

QLabel* emptyViewLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

SearchAllEmptyView::SearchAllEmptyView(QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kEmptyViewSpacing);
    stack->addSpacing(kEmptyViewMinimumGap - kEmptyViewSpacing);
    stack->addStretch(1);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kEmptyViewSymbolSize, kEmptyViewSymbolSize);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);

    m_message = emptyViewLabel(font(), this);
    m_message->setObjectName(QStringLiteral("searchEmptyMessage"));
    stack->addWidget(m_message);

    // The hint, or the "Show All Roles" button, sits close below the line.
    auto* below = new QVBoxLayout;
    below->setSpacing(0);
    below->setContentsMargins(0, 0, 0, 0);
    m_hint = emptyViewLabel(KavoFonts::caption(font()), this);
    m_hint->setObjectName(QStringLiteral("searchEmptyHint"));
    below->addWidget(m_hint);
    m_showAllRoles = new QPushButton(QStringLiteral("Show All Roles"), this);
    m_showAllRoles->setObjectName(QStringLiteral("showAllRolesButton"));
    m_showAllRoles->setAutoDefault(false);
    connect(m_showAllRoles, &QPushButton::clicked, this, &SearchAllEmptyView::showAllRolesClicked);
    below->addWidget(m_showAllRoles, 0, Qt::AlignHCenter);
    stack->addLayout(below);

    m_savedSection = makeSection(QStringLiteral("Saved"), nullptr, m_savedBlock, m_savedLayout);
    m_savedSection->setObjectName(QStringLiteral("savedSearchesSection"));
    stack->addWidget(m_savedSection, 0, Qt::AlignHCenter);

    m_clearRecents = new QPushButton(QStringLiteral("Clear"));
    m_clearRecents->setObjectName(QStringLiteral("clearRecentsButton"));
    m_clearRecents->setFlat(true);
    // A plain text button: no bezel or padding beside the section title.
    m_clearRecents->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; background: transparent; }"));
    m_clearRecents->setAutoDefault(false);
    m_clearRecents->setCursor(Qt::PointingHandCursor);
    m_clearRecents->setFont(KavoFonts::caption(font()));
    connect(m_clearRecents, &QPushButton::clicked, this, &SearchAllEmptyView::clearRecentsClicked);
    m_recentSection = makeSection(QStringLiteral("Recent"), m_clearRecents, m_recentBlock, m_recentLayout);
    m_recentSection->setObjectName(QStringLiteral("recentSearchesSection"));
    stack->addWidget(m_recentSection, 0, Qt::AlignHCenter);

    stack->addStretch(1);
    stack->addSpacing(kEmptyViewMinimumGap - kEmptyViewSpacing);
    showStart({}, {});
}

QWidget* SearchAllEmptyView::makeSection(const QString& title, QPushButton* trailing, QWidget*& block,
                                         QVBoxLayout*& rows)
{
    auto* section = new QWidget(this);
    section->setMaximumWidth(kShortcutBlockMaxWidth + 2 * kShortcutSectionMargin);
    section->setMinimumWidth(std::min(kShortcutBlockMaxWidth, 280) + 2 * kShortcutSectionMargin);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(kShortcutSectionMargin, 0, kShortcutSectionMargin, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, section);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KavoFonts::caption(font(), true));
    label->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(label);
    header->addStretch(1);
    if (trailing) {
        trailing->setParent(section);
        header->addWidget(trailing);
    }
    column->addLayout(header);
    block = new SearchShortcutBlockFrame(section);
    rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    column->addWidget(block);
    return section;
}

void SearchAllEmptyView::showStart(const QList<SavedSearch>& saved, const QStringList& recents)
{
    m_message->setText(QStringLiteral("Search across all conversations"));
    m_hint->hide();
    m_showAllRoles->hide();
    setSaved(saved);
    setRecents(recents);
    showSaved(!saved.isEmpty(), !recents.isEmpty());
}

void SearchAllEmptyView::showNoMatches(const QString& query)
{
    m_message->setText(SearchAllPresentation::noMatchesText(query));
    m_hint->setText(SearchAllPresentation::noMatchesHint());
    m_hint->show();
    m_showAllRoles->hide();
    showSaved(false, false);
}

void SearchAllEmptyView::showHiddenByRole(SearchRoleFilter role, const QString& query)
{
    m_message->setText(SearchAllPresentation::hiddenByRoleText(role, query));
    m_hint->hide();
    m_showAllRoles->show();
    showSaved(false, false);
}

void SearchAllEmptyView::showSaved(bool shown, bool recentsShown)
{
    m_savedSection->setVisible(shown);
    m_recentSection->setVisible(recentsShown);
}

bool SearchAllEmptyView::isSavedSectionShown() const
{
    return !m_savedSection->isHidden();
}

bool SearchAllEmptyView::isRecentSectionShown() const
{
    return !m_recentSection->isHidden();
}

QString SearchAllEmptyView::messageText() const
{
    return m_message->text();
}

QString SearchAllEmptyView::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->text();
}

void SearchAllEmptyView::setSaved(const QList<SavedSearch>& saved)
{
    if (m_rowsBuilt && saved == m_saved)
        return;
    m_saved = saved;
    // Deleted later: the click or menu that changed the list may still be running in a row.
    for (SearchShortcutRow* row : std::as_const(m_savedRows)) {
        row->hide();
        row->deleteLater();
    }
    m_savedRows.clear();
    for (const SavedSearch& entry : saved) {
        auto* row = new SearchShortcutRow(QStringLiteral("bookmark.fill"), entry.name,
                                          SearchAllPresentation::savedSearchDetail(entry), m_savedBlock);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QAbstractButton::clicked, this, [this, entry] { emit savedSearchClicked(entry); });
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, id = entry.id](const QPoint& at) {
            // Not a nested event loop: the row may be rebuilt while its menu is open.
            auto* menu = new QMenu(row);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction* remove = menu->addAction(QStringLiteral("Delete"));
            connect(remove, &QAction::triggered, this, [this, id] { emit deleteSavedSearchRequested(id); });
            menu->popup(row->mapToGlobal(at));
        });
        m_savedLayout->addWidget(row);
        m_savedRows.append(row);
    }
    m_rowsBuilt = true;
    applyRowColors();
}

void SearchAllEmptyView::setRecents(const QStringList& recents)
{
    if (!m_recentRows.isEmpty() && recents == m_recents)
        return;
    m_recents = recents;
    for (SearchShortcutRow* row : std::as_const(m_recentRows)) {
        row->hide();
        row->deleteLater();
    }
    m_recentRows.clear();
    for (const QString& recent : recents) {
        auto* row = new SearchShortcutRow(QStringLiteral("clock.arrow.circlepath"), recent, QString(), m_recentBlock);
        connect(row, &QAbstractButton::clicked, this, [this, recent] { emit recentSearchClicked(recent); });
        m_recentLayout->addWidget(row);
        m_recentRows.append(row);
    }
    applyRowColors();
}

void SearchAllEmptyView::setColors(const QColor& primary, const QColor& secondary, const QColor& tertiary)
{
    m_primary = primary;
    m_secondary = secondary;
    m_tertiary = tertiary;
    m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("text.magnifyingglass"), tertiary, kEmptyViewSymbolSize,
                                         devicePixelRatioF()));
    setTextColor(m_message, secondary);
    setTextColor(m_hint, tertiary);
    setTextColor(m_clearRecents, tertiary);
    for (QLabel* title : findChildren<QLabel*>(QStringLiteral("sectionTitle")))
        setTextColor(title, secondary);
    static_cast<SearchShortcutBlockFrame*>(m_savedBlock)->setFill(withScaledAlpha(secondary, 0.08));
    static_cast<SearchShortcutBlockFrame*>(m_recentBlock)->setFill(withScaledAlpha(secondary, 0.08));
    applyRowColors();
}

void SearchAllEmptyView::applyRowColors()
{
    for (SearchShortcutRow* row : std::as_const(m_savedRows))
        row->setColors(m_primary, m_tertiary);
    for (SearchShortcutRow* row : std::as_const(m_recentRows))
        row->setColors(m_primary, m_tertiary);
}
