#pragma once

#include "platform/OwnedTask.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// What a save dialog proposes.
struct SaveLocationRequest
{
    QString title;
    // A file name (placed in the home folder) or a whole path.
    QString proposedName;
    // "PNG image (*.png)" style filters; the first is selected. None: any file.
    QStringList nameFilters;
    // Appended when the user types a name without an extension.
    QString defaultSuffix;
};

// Asks where to save: a window-modal save dialog over `over` that can create folders and shows
// the extension. Nothing for Cancel, or when the token ends first.
QCoro::Task<std::optional<QString>> chooseSaveLocation(CancelToken token, QWidget* over, SaveLocationRequest request);

namespace SaveLocationPanel {
// Replaces the dialog for tests: returns the chosen path, or nothing for Cancel. Empty restores it.
void setChooserForTesting(std::function<std::optional<QString>(const SaveLocationRequest&)> chooser);
} // namespace SaveLocationPanel
