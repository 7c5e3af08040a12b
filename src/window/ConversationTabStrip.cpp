#include "window/ConversationTabStrip.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

ConversationTabItem::ConversationTabItem(const ConversationTab& tab, int index, Qt::Orientation orientation,
                                         QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_index(index)
    , m_orientation(orientation)
{
    setObjectName(QStringLiteral("conversationTab"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(4);
    const bool vertical = orientation == Qt::Vertical;
    row->setContentsMargins(vertical ? 8 : 14, vertical ? 5 : 6, vertical ? 8 : 14, vertical ? 5 : 6);
    if (vertical) {
        m_glyph = new QLabel(this);
        m_glyph->setFixedSize(14, 14);
        row->addWidget(m_glyph);
        row->addSpacing(2);
    }
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("conversationTabTitle"));
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (vertical)
        m_title->setFont(KavoFonts::caption(font()));
    row->addWidget(m_title, 1);
    if (tab.isBranch) {
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("closeTabButton"));
        m_close->setAutoRaise(true);
        m_close->setIconSize(QSize(12, 12));
        m_close->setToolTip(tr("Close tab"));
        if (vertical)
            m_close->setAccessibleName(tr("Close branch ") + tab.title);
        connect(m_close, &QToolButton::clicked, this, [this] {
            if (onClose)
                onClose(m_tab.threadID);
        });
        row->addWidget(m_close);
    }
    if (vertical) {
        setAccessibleName((tab.isBranch ? tr("Branch ") : tr("Conversation ")) + tab.title);
        setAccessibleDescription(tab.isSelected ? tr("Currently selected") : tr("Double click to select"));
    } else {
        setAccessibleName(tab.title);
        setMinimumWidth(minimumRowWidth);
        setMaximumWidth(maximumRowWidth);
    }
    // Long titles are cut to the width the tab gets.
    const QFontMetrics metrics(m_title->font());
    m_title->setMinimumWidth(vertical ? 0 : std::min(metrics.horizontalAdvance(tab.title), 110));
    m_title->setText(tab.title);
    m_title->setToolTip(tab.title);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

void ConversationTabItem::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor ink = m_tab.isSelected ? theme.ink.primary : theme.ink.secondary;
    setTextColor(m_title, ink);
    if (m_glyph) {
        const QString symbol = m_tab.isBranch ? QStringLiteral("arrow.triangle.branch") : QStringLiteral("bubble.left");
        m_glyph->setPixmap(SymbolIcon::pixmap(symbol, ink, 11, devicePixelRatioF()));
    }
    if (m_close)
        m_close->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), theme.ink.secondary, 12,
                                                  devicePixelRatioF())));
    update();
}

void ConversationTabItem::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, m_tab.isSelected ? withAlpha(theme.accent.base, 0.25) : withAlpha(theme.ink.primary, 0.06));
    if (m_tab.isSelected) {
        painter.setPen(QPen(withAlpha(theme.accent.base, 0.4), 1));
        painter.drawPath(shape);
    }
}

void ConversationTabItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPick)
        onPick(m_index);
    QWidget::mouseReleaseEvent(event);
}

void ConversationTabItem::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* rename = menu.addAction(tr("Rename"));
    if (menu.exec(event->globalPos()) == rename && onRename)
        onRename(m_tab.threadID);
}

ConversationTabStrip::ConversationTabStrip(Qt::Orientation orientation, QWidget* newConversationButton,
                                           QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_newButton(newConversationButton)
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("conversationTabRow")
                                                : QStringLiteral("conversationTabColumn"));
    setAutoFillBackground(true);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Its bars are off and the tabs are picked by pointer or shortcut: nothing for Tab to stop on.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);

    if (orientation == Qt::Horizontal) {
        setFixedHeight(rowHeight);
        auto* inner = new QHBoxLayout(m_content);
        inner->setContentsMargins(12, 6, 12, 6);
        inner->setSpacing(4);
        m_tabsLayout = new QHBoxLayout;
        m_tabsLayout->setSpacing(10);
        inner->addLayout(m_tabsLayout);
        inner->addStretch(1);
        inner->addSpacing(4);
        if (m_newButton)
            inner->addWidget(m_newButton);
        auto* frame = new QVBoxLayout(this);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(m_scroll);
    } else {
        setFixedWidth(columnWidth);
        setAccessibleName(tr("Conversation tabs"));
        auto* inner = new QVBoxLayout(m_content);
        inner->setContentsMargins(6, 8, 6, 8);
        inner->setSpacing(6);
        m_tabsLayout = inner;
        inner->addStretch(1);
        auto* frame = new QVBoxLayout(this);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->setSpacing(0);
        frame->addWidget(m_scroll, 1);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        frame->addWidget(divider);
        if (m_newButton) {
            frame->addSpacing(6);
            frame->addWidget(m_newButton, 0, Qt::AlignHCenter);
            frame->addSpacing(6);
        }
        ThemeLookup::bindTheme(divider, [divider](const KavoTheme& theme) {
            setPaletteColor(divider, QPalette::WindowText, theme.surface.separator);
        });
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.panel);
    });
}

QString ConversationTabStrip::tabTitle(const QString& threadID, const std::optional<QString>& foundTitle)
{
    return foundTitle ? *foundTitle : threadID;
}

void ConversationTabStrip::setTabs(const QList<ConversationTab>& tabs)
{
    if (tabs == m_tabs && !m_items.isEmpty())
        return;
    m_tabs = tabs;
    rebuild();
}

void ConversationTabStrip::rebuild()
{
    qDeleteAll(m_items);
    m_items.clear();
    for (int index = 0; index < m_tabs.size(); ++index) {
        auto* item = new ConversationTabItem(m_tabs.at(index), index, m_orientation, m_content);
        item->onPick = [this](int picked) {
            if (onPick)
                onPick(picked);
        };
        item->onClose = [this](const QString& threadID) {
            if (onClose)
                onClose(threadID);
        };
        item->onRename = [this](const QString& threadID) {
            if (onRename)
                onRename(threadID);
        };
        if (m_orientation == Qt::Horizontal)
            m_tabsLayout->addWidget(item);
        else
            m_tabsLayout->insertWidget(index, item);
        m_items.append(item);
    }
    // Tab meets the tabs' close buttons before the trailing button, as they stand.
    QWidget* previous = nullptr;
    for (ConversationTabItem* item : std::as_const(m_items)) {
        if (!item->closeButton())
            continue;
        if (previous)
            QWidget::setTabOrder(previous, item->closeButton());
        previous = item->closeButton();
    }
    if (previous && m_newButton)
        QWidget::setTabOrder(previous, m_newButton);
}
