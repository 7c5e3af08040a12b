#pragma once

#include "platform/OwnedTask.h"

#include <QDBusConnection>
#include <QImage>

#include <optional>

// A still picture of the screen through the desktop portal's Screenshot interface, the way to
// the screen on Wayland (the desktop may ask the user first).
namespace PortalScreenshot {

// The picture, or nothing when the portal is missing, refused or failed. The file the portal
// saved for it is removed once read.
QCoro::Task<std::optional<QImage>> take(CancelToken token, QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace PortalScreenshot
