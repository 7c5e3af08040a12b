#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Screen 0's compositing-manager selection, owned by a window of the test's own for as long as
// this lives: the X server then says a compositor runs, as it does when one starts (X11 tests).
class OwnedCompositingSelection
{
public:
    OwnedCompositingSelection()
        : m_connection(qApp->nativeInterface<QNativeInterface::QX11Application>()->connection())
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_owner = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, 13, "_NET_WM_CM_S0"), nullptr),
            &std::free);
        m_owned = atom != nullptr;
        if (m_owned)
            xcb_set_selection_owner(m_connection, m_owner, atom->atom, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    ~OwnedCompositingSelection() { release(); }
    OwnedCompositingSelection(const OwnedCompositingSelection&) = delete;
    OwnedCompositingSelection& operator=(const OwnedCompositingSelection&) = delete;

    bool isOwned() const { return m_owned; }

    // The owner goes, as a compositor that stops: the selection has no owner again.
    void release()
    {
        if (!m_owner)
            return;
        xcb_destroy_window(m_connection, m_owner);
        xcb_flush(m_connection);
        m_owner = 0;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_owner = 0;
    bool m_owned = false;
};
