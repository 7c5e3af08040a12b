#pragma once

#include <QString>

// A byte count in decimal units, printf-style with "." whatever the locale: "%.2f GB" above
// 999,999,999 bytes, "%.1f MB" above 999,999, else "%.0f KB" (0 and negative counts included).
QString formatBytes(qint64 bytes);
