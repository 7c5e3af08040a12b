#pragma once

class QString;
class QWidget;

// Once a launch, over `window`: the files of the user's unsent messages and of Kavo's settings
// were damaged when they were read. What could be read of each is in use; the user is told where
// each file as it was is kept.
void tellOfDamagedFiles(QWidget* window);

// Over `window`, once it is active, the same way: what the backend says of the files it could
// not read whole at its start (its database, the preferences it keeps).
void tellOfBackendDamagedFiles(QWidget* window, const QString& title, const QString& text);
