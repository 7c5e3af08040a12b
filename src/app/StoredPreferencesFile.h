#pragma once

#include <QJsonObject>
#include <QString>

// The preferences file the backend keeps (~/.kavo/app_prefs.json), read by the application
// where it must know a preference before the backend answers (the look at start, whether setup
// is needed). Read as the backend reads it: a file with a bad byte keeps what still reads,
// without the settings the bad byte fell in.
namespace StoredPreferencesFile {

// The file in `kavoFolder` (~/.kavo).
QString pathIn(const QString& kavoFolder);

// The object the file at `path` holds; empty when it is missing or holds none.
QJsonObject read(const QString& path);

} // namespace StoredPreferencesFile
