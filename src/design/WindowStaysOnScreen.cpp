#include "design/WindowStaysOnScreen.h"

#include "design/ScreenRoom.h"

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

// How often, and how many times, a mapped window is looked at for the frame the window manager draws.
constexpr int kStaysOnScreenFramePollMs = 50;
constexpr int kStaysOnScreenFramePolls = 40;
// How often a placed window is looked at again.
constexpr int kStaysOnScreenConfirmMs = 250;

} // namespace

WindowStaysOnScreen::WindowStaysOnScreen(QWidget* window, int confirmChecks)
    : QObject(window)
    , m_window(window)
    , m_confirmChecks(confirmChecks)
{
    window->installEventFilter(this);
    followScreen();
}

QPoint WindowStaysOnScreen::placedInside(const QRect& frame, const QRect& area)
{
    QPoint at = frame.topLeft();
    if (frame.top() < area.top()) // a title bar above the screen could not be reached to move the window
        at.setY(area.top());
    if (frame.width() <= area.width() && frame.right() > area.right())
        at.setX(std::max(area.left(), area.right() - frame.width() + 1));
    if (frame.height() <= area.height() && frame.bottom() > area.bottom())
        at.setY(std::max(area.top(), area.bottom() - frame.height() + 1));
    return at;
}

QSize WindowStaysOnScreen::sizedInside(const QSize& client, const QSize& frameExtra, const QRect& area)
{
    return client.boundedTo((area.size() - frameExtra).expandedTo(QSize(1, 1)));
}

bool WindowStaysOnScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ScreenChangeInternal:
        followScreen();
        break;
    case QEvent::Show:
        followScreen();
        // Before the window manager maps it, so a restored or first size larger than the screen
        // never reaches the screen. Its frame is not known yet: a guess would move or shrink a
        // window that fits, so only the client is held inside and the rest waits for the frame.
        m_framed = false;
        keepInside(true);
        placeOnceFramed(0);
        break;
    case QEvent::Move:
        // The window manager placed the window; once its frame is known (and the minimums that
        // follow the frame are set) the window is brought whole inside the screen.
        if (!m_framed)
            placeOnceFramed(0);
        break;
    case QEvent::Resize:
        keepInside(false);
        // A window too large for a frame is left bare, and framed where it stands once it fits:
        // no move says so, so the frame is looked for again.
        if (!m_framed)
            placeOnceFramed(0);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool WindowStaysOnScreen::isFramed() const
{
    return m_window->testAttribute(Qt::WA_Mapped) && ScreenRoom::drawnFrame(m_window) != m_window->geometry();
}

void WindowStaysOnScreen::placeOnceFramed(int attempt)
{
    if (attempt == 0 && m_placing)
        return;
    m_placing = true;
    // The window manager frames a mapped window without moving its client, so no event says
    // when; the frame is looked for a few times until it is there.
    QTimer::singleShot(attempt == 0 ? 0 : kStaysOnScreenFramePollMs, this, [this, attempt] {
        if (m_framed || !m_window->isVisible()) {
            m_placing = false;
            return;
        }
        if (!isFramed() && attempt < kStaysOnScreenFramePolls) {
            placeOnceFramed(attempt + 1);
            return;
        }
        m_placing = false;
        m_framed = isFramed();
        keepInside(true);
        if (m_framed)
            confirmPlacement(0);
    });
}

void WindowStaysOnScreen::confirmPlacement(int check)
{
    if (check >= m_confirmChecks)
        return;
    QTimer::singleShot(kStaysOnScreenConfirmMs, this, [this, check] {
        if (!m_framed || !m_window->isVisible() || !isFramed())
            return;
        const QScreen* screen = m_window->screen();
        if (screen && !screen->availableGeometry().contains(ScreenRoom::drawnFrame(m_window)))
            keepInside(true);
        confirmPlacement(check + 1);
    });
}

void WindowStaysOnScreen::followScreen()
{
    ScreenRoom::followFreeArea(m_window, this, m_screen, [this] { followFreeArea(); });
}

void WindowStaysOnScreen::followFreeArea()
{
    // A panel that came after the window (a session's autostart) covers its title bar or pushes it
    // past the bottom edge. Once the minimums that follow the area have been laid out, the window
    // is brought inside, and looked at again as the window manager applies it.
    QTimer::singleShot(0, this, [this] {
        keepInside(false);
        if (m_framed)
            confirmPlacement(0);
    });
}

void WindowStaysOnScreen::keepInside(bool whole)
{
    if (m_keeping || !m_window->isVisible() || (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen* screen = m_window->screen();
    if (!screen)
        return;
    m_keeping = true;
    const QRect area = screen->availableGeometry();
    // Until the window manager has drawn a frame only the client is kept inside: a guessed frame
    // would shrink a window that fits. A mapped window whose frame reads as none is being reframed:
    // a move now would place its client where its frame belongs, so it waits for the next resize
    // or framing.
    const QRect drawn = ScreenRoom::drawnFrame(m_window);
    const bool frameKnown = drawn != m_window->geometry();
    const QSize extra = ScreenRoom::drawnFrameExtra(m_window).value_or(QSize(0, 0));
    const QSize inside = sizedInside(m_window->size(), extra, area);
    if (inside != m_window->size())
        m_window->resize(inside);
    if (!frameKnown) {
        m_keeping = false;
        return;
    }
    const QRect frame(drawn.topLeft(), m_window->size() + extra);
    QPoint at = placedInside(frame, area);
    // Only a window being placed is moved off the left edge: one the user left there stays.
    if (whole && frame.left() < area.left() && frame.width() <= area.width())
        at.setX(area.left());
    // The client is placed, as the widget's own reading of its frame may lag the one drawn.
    if (at != frame.topLeft())
        m_window->setGeometry(QRect(m_window->geometry().topLeft() + (at - frame.topLeft()), m_window->size()));
    m_keeping = false;
}
