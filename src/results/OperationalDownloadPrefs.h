#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The client's copy of the downloads-folder override ("preferences/downloads"): the folder as
// the user typed it in user defaults, and its resolved path as the one extra root that
// deliverable cards may point into.
namespace OperationalDownloadPrefs {

inline const QString overrideKey = QStringLiteral("kavo_operational_downloads_dir_override");

// Mirrors the "downloads_dir_override" entry of the backend's "operational" object: text is
// applied, null or a missing entry clears, any other type changes nothing.
void applyOperational(const QJsonObject& operational);

} // namespace OperationalDownloadPrefs

// The same as OperationalDownloadPrefs::applyOperational.
void applyOperationalDownloadsDir(const QJsonObject& operational);

// Trims `typed`; empty, relative or protected clears the key and the extra root, anything else
// stores it as typed and its resolved folder as the extra root.
void applyDownloadsDirOverride(const QString& typed);

// Fills the extra root from user defaults when it is empty (a protected value is removed).
void loadDownloadsDirOverride();

// The resolved override folder, or none.
QStringList extraDownloadRoots();

// Whether a resolved path may not serve as the downloads folder: "/", the home folder and its
// ancestors, credential folders in the home folder, system trees, key stores.
bool isProtectedDownloadsPath(const QString& resolvedPath);

// "~" expanded, cleaned, and symbolic links resolved as far as the path exists; empty for a
// relative path.
QString resolvedDownloadsPath(const QString& path);

class BackendEndpoint;

// GET "preferences/downloads" on the backend's current address (30 s); from a 2xx JSON reply
// applies its "operational" object and returns it. No address or token, a failed request or
// another reply: nothing, and the override in force stays.
QCoro::Task<std::optional<QJsonObject>> fetchOperationalPrefs(CancelToken token, BackendEndpointRef backend);
