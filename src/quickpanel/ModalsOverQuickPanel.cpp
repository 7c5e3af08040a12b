#include "quickpanel/ModalsOverQuickPanel.h"

#include "platform/FloatingPanelHints.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

ModalsOverQuickPanel::ModalsOverQuickPanel(QWidget* panel)
    : QObject(panel)
    , m_panel(panel)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool ModalsOverQuickPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType() || !m_panel || !m_panel->isVisible())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == m_panel || !widget->isWindow() || !widget->isModal())
        return false;
    // The show event comes before the window is mapped: the window manager reads it on the map.
    FloatingPanelHints::keepAboveOnMap(widget);
    return false;
}
