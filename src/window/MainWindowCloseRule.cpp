#include "window/MainWindowCloseRule.h"

#include <QEvent>
#include <QTimer>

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
    if (event->type() == QEvent::Close && watched == m_window && !(m_trayShown && m_trayShown())) {
        // Once the close went through: a close that something refused leaves Kavo running.
        QTimer::singleShot(0, this, [this] {
            if (m_window && !m_window->isVisible() && m_quit)
                m_quit();
        });
    }
    return QObject::eventFilter(watched, event);
}
