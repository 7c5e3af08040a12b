#include "window/MainWindowCloseRule.h"

#include <QEvent>

#include <utility>

MainWindowCloseRule::MainWindowCloseRule(QWidget* window, std::function<bool()> trayShown, std::function<void()> quit)
    : QObject(window)
    , m_window(window)
    , m_trayShown(std::move(trayShown))
    , m_quit(std::move(quit))
{
    window->installEventFilter(this);
}

bool MainWindowCloseRule::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == m_window && !(m_trayShown && m_trayShown()) && m_quit)
        m_quit(); // leaves the event loop later; the window closes now
    return QObject::eventFilter(watched, event);
}
