#include "design/MenuToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

void MenuToolButton::setMenuArrowHidden(bool hidden)
{
    if (m_menuArrowHidden == hidden)
        return;
    m_menuArrowHidden = hidden;
    update();
}

void MenuToolButton::paintEvent(QPaintEvent* event)
{
    if (!m_menuArrowHidden) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features &= ~(QStyleOptionToolButton::Menu | QStyleOptionToolButton::HasMenu);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
