#pragma once

#include <QString>

// The text without diacritics (decomposed, combining marks dropped) and in lower case, for
// loose name comparisons where "Café" and "cafe" are the same name.
QString diacriticFolded(const QString& text);
