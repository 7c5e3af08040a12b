#include "design/ScreenRoom.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScreen>
#include <QSizePolicy>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// A title bar and border as common window managers draw them, in device pixels, for a window
// whose frame is not known yet.
constexpr int kScreenRoomGuessedFrameWidth = 8;
constexpr int kScreenRoomGuessedFrameHeight = 40;
// The frame last read from the window manager, kept on the window.
constexpr const char* kScreenRoomFrameProperty = "_kavo_frame_extra";

const QScreen* screenRoomScreen(const QWidget* window)
{
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

// The least height a layout gives `widget`: its own minimum, else what its hints and vertical
// policy allow.
int screenRoomLeastHeight(const QWidget* widget)
{
    if (widget->minimumHeight() > 0)
        return widget->minimumHeight();
    const QSizePolicy::Policy policy = widget->sizePolicy().verticalPolicy();
    if (policy == QSizePolicy::Ignored)
        return 0;
    const int hinted = widget->minimumSizeHint().height();
    return std::max(0, (policy & QSizePolicy::ShrinkFlag) ? hinted : std::max(widget->sizeHint().height(), hinted));
}

// The menu bar's height as the window's layout sums it at `width`, not the height it has now:
// while the bar changes (its corner widget shown, hidden or grown) the two differ.
int screenRoomMenuHeight(const QWidget* menu, int width)
{
    if (menu->isHidden() || menu->isWindow())
        return 0;
    int height = menu->heightForWidth(std::max(width, menu->minimumWidth()));
    if (height < 0)
        height = menu->sizeHint().height();
    const int least = screenRoomLeastHeight(menu);
    return std::clamp(height, least, std::max(least, menu->maximumHeight()));
}

} // namespace

namespace ScreenRoom {

QRect drawnFrame(const QWidget* window)
{
    if (!window)
        return QRect();
    const QWindow* handle = window->windowHandle();
    return window->isWindow() && handle ? handle->frameGeometry() : window->frameGeometry();
}

std::optional<QSize> drawnFrameExtra(const QWidget* window)
{
    if (window && window->isVisible()) {
        const QSize extra = drawnFrame(window).size() - window->size();
        // Kept: while the window manager reframes a resized window its frame may read as none.
        if (extra.width() > 0 || extra.height() > 0) {
            const_cast<QWidget*>(window)->setProperty(kScreenRoomFrameProperty, extra);
            return extra;
        }
    }
    if (window && window->property(kScreenRoomFrameProperty).isValid())
        return window->property(kScreenRoomFrameProperty).toSize();
    return std::nullopt;
}

QSize frameExtra(const QWidget* window)
{
    if (const std::optional<QSize> drawn = drawnFrameExtra(window))
        return *drawn;
    const QScreen* screen = screenRoomScreen(window);
    const qreal ratio = screen ? std::max(qreal(1), screen->devicePixelRatio()) : 1;
    return QSize(int(std::ceil(kScreenRoomGuessedFrameWidth / ratio)), int(std::ceil(kScreenRoomGuessedFrameHeight / ratio)));
}

QSize clientRoom(const QWidget* window)
{
    const QScreen* screen = screenRoomScreen(window);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return (screen->availableGeometry().size() - frameExtra(window)).expandedTo(QSize(1, 1));
}

QSize fitted(const QWidget* widget, const QSize& wanted)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    QSize room = clientRoom(window);
    if (widget != window) {
        if (auto* main = qobject_cast<const QMainWindow*>(window); main && main->menuWidget())
            room.rheight() -= screenRoomMenuHeight(main->menuWidget(), std::min(wanted.width(), room.width()));
    }
    return wanted.boundedTo(room.expandedTo(QSize(1, 1)));
}

void followFreeArea(const QWidget* widget, QObject* receiver, QPointer<QScreen>& followed, const std::function<void()>& changed)
{
    QScreen* screen = widget->screen();
    if (screen == followed)
        return;
    if (followed)
        QObject::disconnect(followed, nullptr, receiver, nullptr);
    followed = screen;
    if (screen)
        QObject::connect(screen, &QScreen::availableGeometryChanged, receiver, changed);
}

} // namespace ScreenRoom

ScreenFittedMinimum::ScreenFittedMinimum(QWidget* widget, const QSize& wanted)
    : QObject(widget)
    , m_widget(widget)
    , m_wanted(wanted)
{
    widget->installEventFilter(this);
    refit();
}

void ScreenFittedMinimum::setWanted(const QSize& wanted)
{
    m_wanted = wanted;
    refit();
}

void ScreenFittedMinimum::refit()
{
    followWindow();
    followMenuBar();
    followScreen();
    const QSize fitted = ScreenRoom::fitted(m_widget, m_wanted);
    if (m_widget->minimumSize() != fitted)
        m_widget->setMinimumSize(fitted);
}

void ScreenFittedMinimum::noteGrowth(const QResizeEvent& resize)
{
    // Qt grows a window to a larger minimum as it shows it, before the window's content has
    // followed its menu bar; a size reached that way is the minimum's, not the user's. The resize
    // a window is shown with reports no old size: the last one it had stands for it. A window
    // grown while on screen keeps its size: the user sees it grow.
    const bool atShow = !resize.oldSize().isValid();
    const QSize old = m_lastWindowSize;
    const QSize now = resize.size();
    m_lastWindowSize = now;
    const QSize least = m_window->minimumSize();
    const bool grownByMinimum = atShow && old.isValid()
                                && ((now.height() > old.height() && now.height() == least.height())
                                    || (now.width() > old.width() && now.width() == least.width()));
    if (grownByMinimum) {
        if (!m_sizeBeforeGrowth)
            m_sizeBeforeGrowth = GrowthUndo{old, now};
        else
            m_sizeBeforeGrowth->grown = now;
    } else if (m_sizeBeforeGrowth && now != m_sizeBeforeGrowth->grown) {
        m_sizeBeforeGrowth.reset(); // resized since, by the user or the window manager
    }
}

void ScreenFittedMinimum::returnFromGrowth()
{
    // A minimum that grew for a moment (a menu bar's corner laid out before the content's minimum
    // followed it) would leave the window larger than its screen: it goes back once it may.
    if (!m_sizeBeforeGrowth || !m_window || m_window->size() != m_sizeBeforeGrowth->grown)
        return;
    const QSize back = m_sizeBeforeGrowth->before.expandedTo(m_window->minimumSize());
    if (back == m_window->size())
        return;
    m_sizeBeforeGrowth.reset();
    m_window->resize(back);
}

void ScreenFittedMinimum::followWindow()
{
    QWidget* window = m_widget->window();
    if (window == m_window)
        return;
    if (m_window && m_window != m_widget)
        m_window->removeEventFilter(this);
    m_window = window;
    m_lastWindowSize = QSize();
    m_sizeBeforeGrowth.reset();
    if (window != m_widget)
        window->installEventFilter(this);
}

void ScreenFittedMinimum::followMenuBar()
{
    // The bar's height changes when its corner widget comes or goes, which tells the window
    // nothing: the minimum follows the bar itself.
    auto* main = m_window != m_widget ? qobject_cast<QMainWindow*>(m_window.data()) : nullptr;
    QWidget* menu = main ? main->menuWidget() : nullptr;
    if (menu == m_menuBar)
        return;
    if (m_menuBar)
        m_menuBar->removeEventFilter(this);
    m_menuBar = menu;
    if (menu)
        menu->installEventFilter(this);
}

void ScreenFittedMinimum::followScreen()
{
    // A panel that starts after the window (a session's autostart) shrinks the free area with no
    // event on the window: the minimum follows the screen itself.
    ScreenRoom::followFreeArea(m_widget, this, m_screen, [this] { refit(); });
}

bool ScreenFittedMinimum::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menuBar) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::ShowToParent
            || type == QEvent::HideToParent)
            refit();
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_window && event->type() == QEvent::Resize)
        noteGrowth(*static_cast<QResizeEvent*>(event));
    switch (event->type()) {
    case QEvent::Polish: // before a window's first show lays it out: its menu bar is complete
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::ScreenChangeInternal:
    case QEvent::Move: // the window manager's frame becomes known
    case QEvent::LayoutRequest: // a menu bar takes its part of the window
        refit();
        // After the window's layout has set its minimum for this pass.
        if (m_sizeBeforeGrowth)
            QMetaObject::invokeMethod(this, &ScreenFittedMinimum::returnFromGrowth, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
