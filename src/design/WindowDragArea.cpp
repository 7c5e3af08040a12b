#include "design/WindowDragArea.h"

#include <QMouseEvent>
#include <QWindow>

WindowDragArea::WindowDragArea(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    ++m_dragsStarted;
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}
