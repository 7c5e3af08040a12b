#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVariant>

// Logging categories are named "com.kavo.app.<Category>", one per type or component.
#define KAVO_LOGGING_CATEGORY(name, category) Q_LOGGING_CATEGORY(name, "com.kavo.app." category)
#define KAVO_DECLARE_LOGGING_CATEGORY(name) Q_DECLARE_LOGGING_CATEGORY(name)

namespace Log {

// True when private values may be written to the log (KAVO_LOG_PRIVATE=1).
bool privateValuesVisible();

// User text, ids of notes, paths and errors go through here: "<private>" unless allowed.
QString privateValue(const QString& value);
QString privateValue(const QVariant& value);

} // namespace Log
