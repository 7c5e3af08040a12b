#pragma once

#include <QColor>

#include <optional>

// The colour a system tray asks its icons to draw in: the foreground of the tray's
// _NET_SYSTEM_TRAY_COLORS property (X11 trays that follow the panel's look set it), or nothing
// when the tray says nothing or there is no X11 tray.
namespace TrayPanelColors {
std::optional<QColor> foreground();
}
