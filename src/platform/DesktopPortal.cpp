#include "platform/DesktopPortal.h"

#include <QDBusVariant>

namespace DesktopPortal {

QVariant unwrapSetting(QVariant value)
{
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace DesktopPortal
