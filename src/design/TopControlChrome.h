#pragma once

#include <QtGlobal>

// How the top control row draws: as items of the window toolbar, or bare glyph cells on the canvas.
enum class TopControlChrome { toolbar, bareCanvas };

inline size_t qHash(TopControlChrome chrome, size_t seed = 0) noexcept
{
    return ::qHash(int(chrome), seed);
}
