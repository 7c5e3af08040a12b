#include "window/sidebar/SidebarNewConversationButton.h"

#include "design/ColorAlpha.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

SidebarNewConversationButton::SidebarNewConversationButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("New conversation"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarNewConversationButton::setStyle(const SidebarRowStyle& style)
{
    m_painter.setStyle(style);
    updateGeometry();
    update();
}

QSize SidebarNewConversationButton::sizeHint() const
{
    const QFontMetrics metrics(m_painter.style().subheadlineFont());
    return {22 + 9 + metrics.horizontalAdvance(text()), std::max(22, metrics.height())};
}

void SidebarNewConversationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const SidebarRowStyle& style = m_painter.style();
    const qreal top = (height() - 22) / 2.0;
    m_painter.paintIconTile(painter, QRectF(0, top, 22, 22), QStringLiteral("plus"), false);
    painter.setFont(style.subheadlineFont());
    painter.setPen(isDown() ? style.secondary() : style.primary());
    const QRect textRect(22 + 9, 0, std::max(0, width() - 31), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    if (hasFocus() && m_keyboardFocus) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(style.accent(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SidebarNewConversationButton::keyPressEvent(QKeyEvent* event)
{
    // Return presses it as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SidebarNewConversationButton::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Back from a menu or another window, the button shows what it showed before.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SidebarNewConversationButton::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

SidebarDivider::SidebarDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
}

void SidebarDivider::setColor(const QColor& color)
{
    m_color = withScaledAlpha(color, 0.5);
    update();
}

void SidebarDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_color);
}
