#include "design/WindowGlass.h"

#include <QGuiApplication>

#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

std::optional<bool> g_override;
std::optional<bool> g_probed;

// Asks the X server whether the compositing-manager selection of screen 0 is owned. libxcb is
// already loaded by the xcb platform plugin; its functions are looked up there, so the
// application does not link it itself.
bool x11CompositorOwner()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    using InternAtom = xcb_intern_atom_cookie_t (*)(xcb_connection_t*, uint8_t, uint16_t, const char*);
    using InternAtomReply = xcb_intern_atom_reply_t* (*)(xcb_connection_t*, xcb_intern_atom_cookie_t, xcb_generic_error_t**);
    using GetOwner = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t*, xcb_atom_t);
    using GetOwnerReply = xcb_get_selection_owner_reply_t* (*)(xcb_connection_t*, xcb_get_selection_owner_cookie_t, xcb_generic_error_t**);
    auto internAtom = reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "xcb_intern_atom"));
    auto internAtomReply = reinterpret_cast<InternAtomReply>(dlsym(RTLD_DEFAULT, "xcb_intern_atom_reply"));
    auto getOwner = reinterpret_cast<GetOwner>(dlsym(RTLD_DEFAULT, "xcb_get_selection_owner"));
    auto getOwnerReply = reinterpret_cast<GetOwnerReply>(dlsym(RTLD_DEFAULT, "xcb_get_selection_owner_reply"));
    if (!internAtom || !internAtomReply || !getOwner || !getOwnerReply)
        return false;
    static const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = internAtomReply(connection, internAtom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    xcb_get_selection_owner_reply_t* owner = getOwnerReply(connection, getOwner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

} // namespace

bool WindowGlass::probe(const QString& platformName, bool (*x11Owner)())
{
    if (platformName.startsWith(QLatin1String("wayland")))
        return true;
    if (platformName == QLatin1String("xcb"))
        return x11Owner && x11Owner();
    return false;
}

bool WindowGlass::compositorAvailable()
{
    if (g_override)
        return *g_override;
    if (!g_probed)
        g_probed = probe(QGuiApplication::platformName(), &x11CompositorOwner);
    return *g_probed;
}

void WindowGlass::refresh()
{
    g_probed.reset();
}

void WindowGlass::setCompositorOverride(std::optional<bool> available)
{
    g_override = available;
}
