#include "design/WindowStaysOnScreen.h"

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

WindowStaysOnScreen::WindowStaysOnScreen(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

QPoint WindowStaysOnScreen::placedInside(const QRect& frame, const QRect& area)
{
    QPoint at = frame.topLeft();
    if (frame.width() <= area.width() && frame.right() > area.right())
        at.setX(std::max(area.left(), area.right() - frame.width() + 1));
    if (frame.height() <= area.height() && frame.bottom() > area.bottom())
        at.setY(std::max(area.top(), area.bottom() - frame.height() + 1));
    return at;
}

bool WindowStaysOnScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize && m_window->isVisible()
        && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        if (const QScreen* screen = m_window->screen()) {
            const QRect frame = m_window->frameGeometry();
            const QPoint at = placedInside(frame, screen->availableGeometry());
            if (at != frame.topLeft())
                m_window->move(at);
        }
    }
    return QObject::eventFilter(watched, event);
}
