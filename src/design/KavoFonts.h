#pragma once

#include <QFont>

namespace KavoFonts {

// The desktop's fixed-pitch font. Some setups report a proportional face for it (the
// offscreen platform among them); then an installed fixed-pitch family is used instead.
QFont monospaced();

// The text styles relative to a body font: callout 0.92, caption 0.83 and caption-2 0.77 of
// its size, optionally semibold.
QFont callout(const QFont& body, bool semibold = false);
QFont caption(const QFont& body, bool semibold = false);
QFont caption2(const QFont& body);

// Fixed pixel sizes of the text styles, for views that size their text absolutely.
inline constexpr int kBodyPixelSize = 13;
inline constexpr int kCalloutPixelSize = 12;
inline constexpr int kSubheadlinePixelSize = 11;
inline constexpr int kCaptionPixelSize = 10;
inline constexpr int kCaption2PixelSize = 10;

// `base` at a fixed pixel size, optionally semibold.
QFont withPixelSize(const QFont& base, int pixelSize, bool semibold = false);

} // namespace KavoFonts
