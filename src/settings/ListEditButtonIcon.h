#pragma once

#include <QIcon>
#include <QString>

// The icon of a list box's add ("plus") and remove ("minus") buttons in the settings panes.
QIcon listEditButtonIcon(const QString& symbol);
