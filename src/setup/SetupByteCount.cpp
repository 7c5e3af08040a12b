#include "setup/SetupByteCount.h"

#include <cstdio>

QString formatBytes(qint64 bytes)
{
    const double value = double(bytes);
    char text[64];
    if (bytes > 999999999)
        std::snprintf(text, sizeof text, "%.2f GB", value / 1000000000.0);
    else if (bytes > 999999)
        std::snprintf(text, sizeof text, "%.1f MB", value / 1000000.0);
    else
        std::snprintf(text, sizeof text, "%.0f KB", value / 1000.0);
    // The C library may follow a locale with a decimal comma; "%.Nf" never groups digits.
    return QString::fromLatin1(text).replace(u',', u'.');
}
