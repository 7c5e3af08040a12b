#pragma once

#include <QByteArray>
#include <QString>

// Writes `data` to `path` through a 0600 temporary file created exclusively in the same folder
// and renamed over the target, so the file is never readable by others, not even for a moment,
// and a crash leaves the old contents or the new, never a part. False (and `error`, when given)
// when it could not be written; no temporary file is left then.
bool writePrivateFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// The same for a file that describes only this run of the app (the backend's pid, the address
// and token its helpers read), rewritten at every start: readers still see the old contents or
// the new, but the call does not wait for the disk, as a power loss ends the run it describes.
bool writeRunFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Writes all of `data` to the open descriptor `fd`, going on after an interrupted write.
bool writeAllToDescriptor(int fd, const QByteArray& data);
