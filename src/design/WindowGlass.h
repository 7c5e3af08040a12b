#pragma once

#include <optional>

// The window-level glass under the modern canvas. A translucent canvas reads only over an effect
// that draws behind the window (a blur); a compositor that merely blends shows the desktop through
// the text. No Linux desktop draws such an effect for every application and Kavo asks none, so the
// canvas is opaque wherever it runs. Nothing fakes a blur.
class WindowGlass
{
public:
    // Whether an effect draws behind the window's translucent canvas.
    static bool drawsBehindWindow();

    // Replaces the answer (tests that look at the glass itself); nullopt goes back to none.
    static void setOverride(std::optional<bool> drawn);
};
