#pragma once

#include <QSize>
#include <QString>

class QWidget;

// A secondary window's frame kept in the user defaults under a name of its own.
namespace SavedWindowFrame {

// Places `window` on the frame saved under `key`, kept on a connected screen, when one at least
// `minimum` large was saved; answers whether it did.
bool restore(QWidget* window, const QString& key, const QSize& minimum);

// Saves the frame of a shown window; a hidden one leaves the saved frame as it was.
void save(const QWidget* window, const QString& key);

} // namespace SavedWindowFrame
