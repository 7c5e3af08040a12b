#include "design/PopupPlacement.h"

#include "design/ScreenRoom.h"

#include <QContextMenuEvent>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <algorithm>

QPoint PopupPlacement::placed(const QRect& anchor, const QSize& size, const QRect& room, PopupAlignment alignment,
                              Qt::LayoutDirection direction, int gap)
{
    const bool leftToRight = direction == Qt::LeftToRight;
    int x = anchor.left() + anchor.width() / 2 - size.width() / 2;
    if (alignment == PopupAlignment::leading) {
        x = leftToRight ? anchor.left() : anchor.right() + 1 - size.width();
        if (leftToRight && x + size.width() > room.right() + 1)
            x = anchor.right() + 1 - size.width();
        else if (!leftToRight && x < room.left())
            x = anchor.left();
    }
    // A popup wider than the room keeps its leading edge in it.
    x = std::max(room.left(), std::min(x, room.right() + 1 - size.width()));
    int y = anchor.bottom() + 1 + gap;
    if (y + size.height() > room.bottom() + 1 && anchor.top() - gap - size.height() >= room.top())
        y = anchor.top() - gap - size.height();
    return {x, y};
}

QPoint PopupPlacement::under(const QWidget* control, const QSize& size, PopupAlignment alignment, int gap)
{
    const QRect anchor(control->mapToGlobal(QPoint(0, 0)), control->size());
    return placed(anchor, size, room(control), alignment, control->layoutDirection(), gap);
}

QPoint PopupPlacement::atPoint(const QWidget* control, const QPoint& globalPos, const QSize& size)
{
    // An empty anchor at the click: its edges are the click's on both sides.
    return placed(QRect(globalPos, QSize(0, 0)), size, room(control), PopupAlignment::leading,
                  control->layoutDirection(), 0);
}

QPoint PopupPlacement::contextMenuPoint(const QWidget* control, const QContextMenuEvent* event, const QRect& keyboardItem)
{
    if (event->reason() != QContextMenuEvent::Keyboard)
        return event->globalPos();
    const QRect item = keyboardItem.isEmpty() ? control->rect() : keyboardItem;
    // A little in from the item's leading edge, as a click on it would be.
    const int inset = std::min(item.height(), item.width()) / 2;
    const int x = control->layoutDirection() == Qt::LeftToRight ? item.left() + inset : item.right() - inset;
    return control->mapToGlobal(QPoint(x, item.bottom()));
}

QPoint PopupPlacement::contextMenuPoint(const QWidget* control, const QContextMenuEvent* event)
{
    return contextMenuPoint(control, event, QRect());
}

QRect PopupPlacement::room(const QWidget* control)
{
    QRect room = ScreenRoom::drawnFrame(control->window());
    if (const QScreen* screen = control->screen())
        room = room.intersected(screen->availableGeometry());
    // A control nearer the edge than the margin keeps its popup beside it.
    const QRect anchor(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect inner = room.marginsRemoved(QMargins(margin, margin, margin, margin));
    return inner.isValid() ? inner.united(anchor.intersected(room)) : room;
}
