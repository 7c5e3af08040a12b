#include "platform/TrayPanelColors.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct TrayFreeDeleter
{
    void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t trayColorsAtom(xcb_connection_t* connection, const QByteArray& name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, quint16(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, TrayFreeDeleter> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

std::optional<QColor> TrayPanelColors::foreground()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_atom_t selection = trayColorsAtom(connection, QByteArrayLiteral("_NET_SYSTEM_TRAY_S0"));
    const xcb_atom_t colors = trayColorsAtom(connection, QByteArrayLiteral("_NET_SYSTEM_TRAY_COLORS"));
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE)
        return std::nullopt;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, TrayFreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    // Twelve cardinals of 16-bit channels: foreground, error, warning, success.
    const std::unique_ptr<xcb_get_property_reply_t, TrayFreeDeleter> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < int(3 * sizeof(quint32)))
        return std::nullopt;
    const auto* channels = static_cast<const quint32*>(xcb_get_property_value(property.get()));
    return QColor::fromRgb(int(channels[0] >> 8), int(channels[1] >> 8), int(channels[2] >> 8));
}
