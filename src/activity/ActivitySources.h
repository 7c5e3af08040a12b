#pragma once

#include <QString>

// Labels, symbols and the subagent test of activity source words, shared by the feed's source
// chips, its filter and its rows so that they always agree.

// The display label; a source the table does not name keeps its own text.
QString sourceLabel(const QString& source);
// The symbol name; "circle.dotted" for a source the table does not name.
QString sourceSymbol(const QString& source);
// "subagent", "subagent_…" or "kanban-worker", in any letter case.
bool isSubagentSource(const QString& source);
