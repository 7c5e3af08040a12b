#include "app/WindowKeysRequest.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Follows the waiting window until it has the keys or goes.
class KeysWait : public QObject
{
public:
    void follow(QWidget* window)
    {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        window->installEventFilter(this);
    }

    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Hide)) {
            m_window->removeEventFilter(this);
            m_window = nullptr;
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

KeysWait& keysWait()
{
    static KeysWait wait;
    return wait;
}

} // namespace

void WindowKeysRequest::activate(QWidget* window)
{
    if (!window)
        return;
    window = window->window();
    if (!window->isActiveWindow())
        keysWait().follow(window);
    window->activateWindow();
}

QWidget* WindowKeysRequest::waitingWindow()
{
    QWidget* window = keysWait().window();
    return window && window->isVisible() ? window : nullptr;
}
