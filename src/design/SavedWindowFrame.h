#pragma once

#include <QSize>
#include <QString>

class QWidget;

// A secondary window's frame kept in the user defaults under a name of its own, as the string
// "{{x, y}, {w, h}}". A frame kept by earlier versions as Qt's saved geometry (its bytes, or
// those bytes in base64) is still read, and written back in the string form at the next save.
namespace SavedWindowFrame {

// Places `window` on the frame saved under `key`, kept on a connected screen, when one at least
// `minimum` large was saved; answers whether it did (else the window is left where it was).
bool restore(QWidget* window, const QString& key, const QSize& minimum);

// Saves the frame of a shown window; a hidden one leaves the saved frame as it was.
void save(const QWidget* window, const QString& key);

} // namespace SavedWindowFrame
