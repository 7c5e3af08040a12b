#pragma once

#include <QList>
#include <QProcess>

#include <xcb/xcb.h>

class QString;
class QWidget;

// openbox on the test's display; started and stopped with this object.
class WindowManager
{
public:
    ~WindowManager();
    // Starts openbox and waits (bounded) until it manages windows.
    bool start(QString* error);

private:
    QProcess m_process;
};

// The window manager's stacking of the windows it manages, bottom to top.
QList<xcb_window_t> windowStackingOrder();
// Whether both windows are managed and `upper` is stacked above `lower`.
bool windowStackedAbove(const QWidget& upper, const QWidget& lower);
// The atom of `name` on the application's display (XCB_ATOM_NONE without one).
xcb_atom_t windowManagerAtom(const char* name);
// The states a window asks for (its _NET_WM_STATE).
QList<xcb_atom_t> windowStates(const QWidget& window);
// Whether the window asks to be kept above the others (its states hold ABOVE).
bool windowKeptAbove(const QWidget& window);
// Waits (bounded) until the window manager has handled every request made before the call: it is
// asked to toggle a state of `managed` twice, and answers each by writing its states. A test that
// types at once into a window just mapped would else race requests still in its hands.
bool windowManagerCaughtUp(const QWidget& managed);
