#pragma once

#include <QString>

// The checkout this program was built from: where a development build finds the stand-in backend
// and the bundled resources when nothing is installed.
QString sourceTreePath();
