#pragma once

#include <Qt>
#include <QtGlobal>

class QContextMenuEvent;
class QPoint;
class QRect;
class QSize;
class QWidget;

// How a popup lines up with the control that opens it.
enum class PopupAlignment {
    leading, // its leading edge on the control's, its trailing edge when that would run past the room
    centred, // centred on the control
};

// Where popups, popovers and drop-down menus open: under their control, inside the control's window
// and screen, above the control when there is no room below. A control at a window's edge (the top
// right of a toolbar) would otherwise open its popup half outside the window or off the screen.
namespace PopupPlacement {
// The popup's top-left corner for a control at `anchor`, all in global coordinates.
QPoint placed(const QRect& anchor, const QSize& size, const QRect& room, PopupAlignment alignment,
              Qt::LayoutDirection direction, int gap);
// The same for `control`, in the room of its window and screen, `margin` inside their edges.
QPoint under(const QWidget* control, const QSize& size, PopupAlignment alignment, int gap = 0);
// A context menu's top-left corner for a click at `globalPos` on `control`: from the click, turned
// towards the other side or above it where the room has none.
QPoint atPoint(const QWidget* control, const QPoint& globalPos, const QSize& size);
// Where the context menu `event` asks for on `control` opens, in global coordinates: at the click;
// for the menu key or Shift+F10, whose position names no row, under the leading part of
// `keyboardItem` (the current row or item, in `control`'s coordinates; the whole control when
// empty), so the menu stands at what it acts on.
QPoint contextMenuPoint(const QWidget* control, const QContextMenuEvent* event, const QRect& keyboardItem);
QPoint contextMenuPoint(const QWidget* control, const QContextMenuEvent* event);
// The room `control`'s popups open in: its window's frame on its screen, less the margin.
QRect room(const QWidget* control);
// What a popup keeps free between itself and its window's or screen's edge, as the desktop's own
// menus do; a popup flush with the edge reads as cut off.
inline constexpr int margin = 8;
}
