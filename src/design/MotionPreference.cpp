#include "design/MotionPreference.h"

#include "platform/UserDefaults.h"

QString MotionPreferenceStorage::rawValue(MotionPreference preference)
{
    switch (preference) {
    case MotionPreference::Calm:
        return QStringLiteral("calm");
    case MotionPreference::Standard:
        return QStringLiteral("standard");
    case MotionPreference::Vivid:
        return QStringLiteral("vivid");
    }
    return QStringLiteral("standard");
}

std::optional<MotionPreference> MotionPreferenceStorage::fromRawValue(const QString& raw)
{
    for (MotionPreference p : {MotionPreference::Calm, MotionPreference::Standard, MotionPreference::Vivid})
        if (raw == rawValue(p))
            return p;
    return std::nullopt;
}

QString MotionPreferenceStorage::storedRawValue(const UserDefaults& defaults)
{
    return defaults.stringValue(key, defaultRawValue);
}

MotionPreference currentMotionPreference()
{
    using namespace MotionPreferenceStorage;
    return fromRawValue(storedRawValue(UserDefaults::standard())).value_or(MotionPreference::Standard);
}
