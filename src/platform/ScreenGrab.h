#pragma once

#include "platform/OwnedTask.h"

#include <QImage>
#include <QSize>

#include <optional>

// One still picture of a whole screen, as the desktop shows it.
namespace ScreenGrab {

struct Capture
{
    QImage image;      // full device resolution
    QSize pointSize;   // the screen's size in device-independent pixels
    qreal scale = 1.0; // device pixels per point, at least 1
};

// The screen under the pointer (else the primary screen), with the pointer drawn in where the
// X server can tell its image (XFixes). Nothing when the platform cannot grab the screen.
std::optional<Capture> grabScreenUnderPointer();

// The screen as above; on a Wayland session, where nothing can read the screen directly,
// through the desktop portal's Screenshot interface.
QCoro::Task<std::optional<Capture>> grabScreen(CancelToken token);

} // namespace ScreenGrab
