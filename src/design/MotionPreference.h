#pragma once

#include <QString>

#include <optional>

class UserDefaults;

// The user's motion level, stored by its raw value under "kavo_motion_preference".
enum class MotionPreference { Calm, Standard, Vivid };

namespace MotionPreferenceStorage {
inline const QString key = QStringLiteral("kavo_motion_preference");
inline const QString defaultRawValue = QStringLiteral("standard");

QString rawValue(MotionPreference preference);
// Exact match of "calm", "standard" or "vivid"; anything else is no preference.
std::optional<MotionPreference> fromRawValue(const QString& raw);
// The stored text itself, "standard" when nothing is stored.
QString storedRawValue(const UserDefaults& defaults);
} // namespace MotionPreferenceStorage

// The stored preference of the standard user defaults; missing or unknown reads as standard.
MotionPreference currentMotionPreference();
