#pragma once

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

// A test's notch of the mouse wheel over the middle of `widget`, turned on the X server (XTest)
// as a person's wheel is, so that Qt delivers it as it delivers theirs. For X11 test classes.
inline void turnX11WheelOver(const QWidget* widget, bool down = true)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, qint16(at.x()), qint16(at.y()));
    // Buttons 4 and 5 are the wheel's notches up and down.
    const quint8 button = down ? 5 : 4;
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(connection);
}
