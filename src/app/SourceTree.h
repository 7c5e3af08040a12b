#pragma once

#include <QString>

// The checkout this program was built from: where a development build finds the stand-in backend
// and the bundled resources when nothing is installed.
QString sourceTreePath();

// The build folder this program was built in.
QString buildTreePath();

// Whether the running program lies inside the build folder it was built in: only then do the
// checkout's folders stand in for an installed share/kavo.
bool runsFromBuildTree();
