#pragma once

#include <QString>

// A document's or folder's name as a row shows it, on one line and in its own order: line
// breaks and other control characters read as spaces, and the characters that embed or
// override the text's direction are left out, so that "report<RLO>txt.md" cannot show as
// "reportdm.txt" nor turn the text after it around. The name itself is unchanged.
QString knowledgeShownName(const QString& name);
