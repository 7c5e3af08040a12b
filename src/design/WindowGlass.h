#pragma once

#include <QString>

#include <optional>

// The window-level glass under the modern canvas. Linux has no behind-window blur we could use
// honestly, so glass here means a translucent window where a compositor blends it with what is
// behind, and an opaque window where none runs. Nothing fakes a blur.
class WindowGlass
{
public:
    // Whether a compositing manager blends translucent windows on this display: always under
    // Wayland, when the _NET_WM_CM_Sn selection has an owner under X11, never offscreen.
    // Probed once; refresh() probes again.
    static bool compositorAvailable();
    static void refresh();

    // Replaces the probe (tests); nullopt goes back to probing.
    static void setCompositorOverride(std::optional<bool> available);

    // The probe's answer for a platform name; `x11Owner` answers the X11 selection question.
    static bool probe(const QString& platformName, bool (*x11Owner)());
};
