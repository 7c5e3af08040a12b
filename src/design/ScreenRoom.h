#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QResizeEvent;
class QScreen;
class QWidget;

// How much of its screen a top-level window may take: the screen's free area (without panels and
// docks) less the frame the window manager draws around the window. Sizes and minimums follow it,
// so no window is made larger than the screen it is on.
namespace ScreenRoom {

// The frame's size around `window`'s client area: as the window manager drew it once the window
// was shown, else a usual title bar and border.
QSize frameExtra(const QWidget* window);
// The frame's size around `window`'s client area as the window manager drew it, if it has yet.
std::optional<QSize> drawnFrameExtra(const QWidget* window);
// `window`'s frame as the window manager drew it: its client alone until it has. Read from the
// window's platform window, as the widget learns its frame only on a move or resize and a window
// framed where its client stands gets neither.
QRect drawnFrame(const QWidget* window);
// The largest client size `window` may have on its screen (the primary screen before it has one).
QSize clientRoom(const QWidget* window);
// `wanted`, made no larger than `widget` may be in its window: the window's room less what the
// window shows beside the widget (its menu bar).
QSize fitted(const QWidget* widget, const QSize& wanted);
// Has `changed` run on `receiver` whenever the free area of `widget`'s screen changes (a panel
// coming or going); called again, it follows the widget to the screen it is on now. `followed`
// keeps the screen followed.
void followFreeArea(const QWidget* widget, QObject* receiver, QPointer<QScreen>& followed, const std::function<void()>& changed);

} // namespace ScreenRoom

// Keeps a widget's minimum size at `wanted` where its screen has room for it, and at the room
// there is where it has not, following the widget's window from screen to screen and the free
// area as panels come and go.
class ScreenFittedMinimum : public QObject
{
    Q_OBJECT
public:
    ScreenFittedMinimum(QWidget* widget, const QSize& wanted);

    void setWanted(const QSize& wanted);
    QSize wanted() const { return m_wanted; }
    // Sets the minimum for the room there is now.
    void refit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    void followMenuBar();
    void followScreen();
    void noteGrowth(const QResizeEvent& resize);
    void returnFromGrowth();

    struct GrowthUndo
    {
        QSize before;
        QSize grown;
    };

    QWidget* m_widget;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_menuBar;
    QPointer<QScreen> m_screen;
    QSize m_wanted;
    QSize m_lastWindowSize;
    // The window's size before a larger minimum grew it, while it keeps the grown size.
    std::optional<GrowthUndo> m_sizeBeforeGrowth;
};
