#pragma once

#include <QString>

class QJsonObject;

// The display form of a model path or repository id: the last path component, with a flattened
// "org__name" turned back into "org/name" and a hub cache folder "models--org--name" read as
// "org/name". Empty for blank input.
QString shortModelName(const QString& modelPath);

// The model name the toolbar shows for the backend's preferences: the MLX model while MLX serves,
// else the external model, else the Exo model (or "Exo"); empty for none.
QString toolbarModelLabel(const QJsonObject& preferences);
