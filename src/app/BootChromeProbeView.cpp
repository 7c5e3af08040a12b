#include "app/BootChromeProbeView.h"

#include "platform/WindowOpacity.h"

#include <QEvent>

BootChromeProbeView::BootChromeProbeView(QObject* parent)
    : QObject(parent)
{
}

void BootChromeProbeView::attach(QWidget* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    applyTo(window);
}

void BootChromeProbeView::applyTo(QWidget* window) const
{
    if (m_hideMainUntilBoot && window && window->windowOpacity() > 0)
        WindowOpacity::set(window, 0);
}

bool BootChromeProbeView::eventFilter(QObject* watched, QEvent* event)
{
    // A top-level widget gets its show event before its native window is mapped.
    if (watched == m_window && event->type() == QEvent::Show)
        applyTo(m_window);
    return QObject::eventFilter(watched, event);
}
