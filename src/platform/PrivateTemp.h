#pragma once

#include <QString>

#include <memory>

class QTemporaryFile;

// The per-user private folder for temporary files: 0700, under $XDG_RUNTIME_DIR/kavo,
// else the cache folder. Files created here are 0600.
namespace PrivateTemp {

// The folder's path, created on first use; empty when no safe folder could be made.
QString directory();

// Creates an open, empty 0600 file named "<prefix>XXXXXX<suffix>" in the private folder.
// The caller decides when it is removed (autoRemove is off). Null on failure.
std::unique_ptr<QTemporaryFile> createFile(const QString& prefix, const QString& suffix = {});

// True when `path` is a regular file directly inside the private folder (not through a link).
bool isInside(const QString& path);

} // namespace PrivateTemp
