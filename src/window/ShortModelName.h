#pragma once

#include <QString>

// The display form of a model path or repository id: the last path component, with a flattened
// "org__name" turned back into "org/name" and a hub cache folder "models--org--name" read as
// "org/name". Empty for blank input.
QString shortModelName(const QString& modelPath);
