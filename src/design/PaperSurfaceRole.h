#pragma once

#include <QtGlobal>

// What a painted area is: the window's base, a column or side panel, or a card lifted off a panel.
enum class PaperSurfaceRole { canvas, panel, raised };

inline size_t qHash(PaperSurfaceRole role, size_t seed = 0) noexcept
{
    return ::qHash(int(role), seed);
}
