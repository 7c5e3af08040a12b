#pragma once

#include <QString>
#include <QVariant>

// The freedesktop desktop portal's Settings interface, read by the appearance and motion readers.
namespace DesktopPortal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Read() wraps a setting's value in one more variant than ReadOne(), depending on the portal's
// version: unwraps every D-Bus variant layer.
QVariant unwrapSetting(QVariant value);

} // namespace DesktopPortal
