#pragma once

#include <QtGlobal>

class QWidget;

// A top-level window's opacity, set only where the platform plug-in can (X11's can; Wayland's and
// the offscreen one cannot, and warn at every attempt): elsewhere windows stay opaque.
namespace WindowOpacity {

bool isSupported();
// Sets `window`'s opacity where supported; does nothing elsewhere.
void set(QWidget* window, qreal opacity);

} // namespace WindowOpacity
