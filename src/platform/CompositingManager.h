#pragma once

// Whether a compositing manager runs on the desktop, so that what a translucent window leaves
// unpainted shows what lies behind it. Without one (a bare X11 window manager such as openbox)
// those pixels come out black, and a window must paint itself opaque. Wayland always composites;
// on other platforms (offscreen) translucency is taken to work.
namespace CompositingManager {

// Asks the X server (one round trip) each time, so a compositor started or stopped meanwhile counts.
bool isRunning();

} // namespace CompositingManager
