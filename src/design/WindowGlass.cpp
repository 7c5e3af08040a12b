#include "design/WindowGlass.h"

namespace {

std::optional<bool> g_glassOverride;

} // namespace

bool WindowGlass::drawsBehindWindow()
{
    return g_glassOverride.value_or(false);
}

void WindowGlass::setOverride(std::optional<bool> drawn)
{
    g_glassOverride = drawn;
}
