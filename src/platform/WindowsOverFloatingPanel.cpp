#include "platform/WindowsOverFloatingPanel.h"

#include "platform/FloatingPanelHints.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kOpensOverPanelsProperty[] = "kavoOpensOverFloatingPanels";

} // namespace

WindowsOverFloatingPanel::WindowsOverFloatingPanel(QWidget* panel)
    : QObject(panel)
    , m_panel(panel)
{
    QCoreApplication::instance()->installEventFilter(this);
}

void WindowsOverFloatingPanel::watch(QWidget* panel)
{
    if (panel && !panel->findChild<WindowsOverFloatingPanel*>(QString(), Qt::FindDirectChildrenOnly))
        new WindowsOverFloatingPanel(panel);
}

void WindowsOverFloatingPanel::opensOverPanels(QWidget* window)
{
    if (window)
        window->setProperty(kOpensOverPanelsProperty, true);
}

void WindowsOverFloatingPanel::bringForward(QWidget* window)
{
    if (!window || !window->isVisible() || !window->property(kOpensOverPanelsProperty).toBool())
        return;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* watcher = top->findChild<WindowsOverFloatingPanel*>(QString(), Qt::FindDirectChildrenOnly);
        if (watcher && top != window && top->isVisible())
            watcher->lift(window);
    }
}

void WindowsOverFloatingPanel::lift(QWidget* window)
{
    FloatingPanelHints::holdAbove(window);
    if (!m_lifted.contains(window))
        m_lifted.append(window);
}

bool WindowsOverFloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_panel)
        return false;
    if (watched == m_panel) {
        if (event->type() == QEvent::Hide) {
            // Put away, the panel no longer covers them: they stand with the other windows again.
            for (const QPointer<QWidget>& window : std::exchange(m_lifted, {})) {
                if (window && window->isVisible())
                    FloatingPanelHints::releaseAbove(window);
            }
        }
        return false;
    }
    if (event->type() != QEvent::Show || !watched->isWidgetType() || !m_panel->isVisible())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    const bool modal = widget->isModal();
    if (!modal && !widget->property(kOpensOverPanelsProperty).toBool())
        return false;
    // The show event comes before the window is mapped: the window manager reads it on the map.
    FloatingPanelHints::keepAboveOnMap(widget);
    if (!modal && !m_lifted.contains(widget))
        m_lifted.append(widget);
    return false;
}
