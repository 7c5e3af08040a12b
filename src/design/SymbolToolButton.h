#pragma once

#include <QString>

class QToolButton;

// Shows the symbol on the button when the desktop has one, else a short text of the same
// meaning ("B" for bold), so a missing icon theme never leaves a blank button. Call again when
// the theme changes: bundled symbols are tinted for the appearance in force.
void setToolButtonSymbol(QToolButton* button, const QString& symbol, const QString& fallbackText);
