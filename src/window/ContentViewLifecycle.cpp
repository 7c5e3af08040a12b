#include "window/ContentView.h"

#include "window/WindowLifecycle.h"

#include <QHideEvent>
#include <QShowEvent>

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_lifecycle->handleBodyAppear();
}

void ContentView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising is not the window going away.
    if (!event->spontaneous())
        m_lifecycle->handleBodyDisappear();
}
