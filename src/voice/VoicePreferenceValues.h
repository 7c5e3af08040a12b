#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// How the voice features read the backend's loosely typed preference values.

// A flag stored as a JSON boolean, or as a number where anything but 0 is true; any other
// value (a word such as "yes" included) is no flag.
inline std::optional<bool> voiceFlagValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    return std::nullopt;
}

inline bool voiceFlag(const QJsonObject& prefs, const QString& key, bool fallback)
{
    return voiceFlagValue(prefs.value(key)).value_or(fallback);
}
