#pragma once

#include <QList>
#include <QString>

#include <optional>

class UserDefaults;

// The user's motion level, stored by its raw value under "kavo_motion_preference".
enum class MotionPreference { Calm, Standard, Vivid };

// Every level in picker order: calm, standard, vivid.
const QList<MotionPreference>& allMotionPreferences();

QString title(MotionPreference preference);
QString summary(MotionPreference preference);
// Multiplier of a spring's response at this level.
double durationScale(MotionPreference preference);
// Amount taken off a spring's damping fraction at this level.
double extraBounce(MotionPreference preference);

namespace MotionPreferenceStorage {
inline const QString key = QStringLiteral("kavo_motion_preference");
inline const QString defaultRawValue = QStringLiteral("standard");
inline constexpr MotionPreference defaultValue = MotionPreference::Standard;

QString rawValue(MotionPreference preference);
// Exact, case-sensitive match of "calm", "standard" or "vivid"; anything else is no preference.
std::optional<MotionPreference> fromRawValue(const QString& raw);
// The lenient reading every view uses: "calm" and "vivid" as such, anything else standard.
MotionPreference preferenceFromStoredText(const QString& raw);
// The stored text itself, "standard" when nothing is stored.
QString storedRawValue(const UserDefaults& defaults);
} // namespace MotionPreferenceStorage

// The stored level of the standard user defaults, read at the moment of the call.
MotionPreference currentMotionPreference();
// The same for another store.
MotionPreference currentMotionPreference(const UserDefaults& defaults);
