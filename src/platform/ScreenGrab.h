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

// Why a grab brought no picture, where the desktop tells: the user said no to its question for
// this capture, or it offers apps no screenshots (a Wayland desktop whose portal lacks them).
enum class Refusal { none, declined, noScreenshotService };
struct Grab
{
    std::optional<Capture> capture;
    Refusal refusal = Refusal::none;
};

// The screen as above; on a Wayland session, where nothing can read the screen directly,
// through the desktop portal's Screenshot interface.
QCoro::Task<Grab> grabScreen(CancelToken token);

} // namespace ScreenGrab
