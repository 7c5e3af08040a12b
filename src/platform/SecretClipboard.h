#pragma once

#include <QString>

// Puts plain text on the clipboard. A secret is marked so clipboard managers keep no history of
// it, and leaves the clipboard after `lifetimeMs` unless something else was copied since.
void copyTextToClipboard(const QString& text, bool secret, int lifetimeMs = 60000);
