#pragma once

#include <QString>

// Whether a path (a leading "~" expanded, symbolic links resolved) is the application's own
// folder ~/.kavo or lies inside it. A path that is not readable counts as outside; a sibling
// whose name only begins like ".kavo" does not count.
bool isPathInsideKavoHome(const QString& path);
