#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

// The operational part of the download settings ("preferences/downloads"): where the agent
// saves downloads when the user chose a folder of their own.
namespace OperationalDownloadPrefs {

inline const QString overrideKey = QStringLiteral("kavo_operational_downloads_dir_override");

// Stores the reply's "downloads_dir_override" when it is a usable absolute folder path, else
// removes the key.
void applyOperational(const QJsonObject& operational);

} // namespace OperationalDownloadPrefs

class BackendEndpoint;

// GET "preferences/downloads" on the backend's current address (30 s); from a 2xx JSON reply
// applies its "operational" object and returns it. No address or token, a failed request or
// another reply: nothing.
QCoro::Task<std::optional<QJsonObject>> fetchOperationalPrefs(CancelToken token, QPointer<BackendEndpoint> backend);
