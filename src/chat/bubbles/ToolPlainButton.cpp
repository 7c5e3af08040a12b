#include "chat/bubbles/ToolPlainButton.h"

#include "chat/bubbles/ToolViewStyle.h"

#include <QPainter>
#include <QPen>

ToolPlainButton::ToolPlainButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // A little room on each side, so the focus ring clears the text.
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px 3px; background: transparent; }"));
}

void ToolPlainButton::paintKeyboardFocusRing(QWidget* button)
{
    if (!button->hasFocus() || !button->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QPainter painter(button);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ToolViewStyle::colors().accent, 1.5));
    painter.drawRoundedRect(QRectF(button->rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
}

void ToolPlainButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    paintKeyboardFocusRing(this);
}
