#pragma once

#include <QFont>

namespace KavoFonts {

// The desktop's fixed-pitch font. Some setups report a proportional face for it (the
// offscreen platform among them); then an installed fixed-pitch family is used instead.
QFont monospaced();

} // namespace KavoFonts
