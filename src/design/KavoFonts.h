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

} // namespace KavoFonts
