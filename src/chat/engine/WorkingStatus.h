#pragma once

#include <QString>

// Whether a status word of the backend means that work is in progress: "started", "progress",
// "in_progress", "streaming", "running" or "active", in any letter case, nothing around it.
bool isWorkingStatus(const QString& status);
