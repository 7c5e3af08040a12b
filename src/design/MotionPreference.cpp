#include "design/MotionPreference.h"

#include "design/MotionPreferenceObserver.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsNotifier.h"

#include <QCoreApplication>
#include <QThread>

const QList<MotionPreference>& allMotionPreferences()
{
    static const QList<MotionPreference> all{MotionPreference::Calm, MotionPreference::Standard,
                                             MotionPreference::Vivid};
    return all;
}

QString title(MotionPreference preference)
{
    switch (preference) {
    case MotionPreference::Calm:
        return QStringLiteral("Calm");
    case MotionPreference::Standard:
        break;
    case MotionPreference::Vivid:
        return QStringLiteral("Vivid");
    }
    return QStringLiteral("Standard");
}

QString summary(MotionPreference preference)
{
    switch (preference) {
    case MotionPreference::Calm:
        return QStringLiteral("Suppresses animations the same way system Reduce Motion does. State changes "
                              "still cross-fade so they're easy to follow.");
    case MotionPreference::Standard:
        break;
    case MotionPreference::Vivid:
        return QStringLiteral("Adds a little extra bounce and slightly longer settles. Good for big displays.");
    }
    return QStringLiteral("The default HIG-first motion. Subtle springs sized to the change being shown.");
}

double durationScale(MotionPreference preference)
{
    switch (preference) {
    case MotionPreference::Calm:
        return 0.0;
    case MotionPreference::Standard:
        break;
    case MotionPreference::Vivid:
        return 1.25;
    }
    return 1.0;
}

double extraBounce(MotionPreference preference)
{
    return preference == MotionPreference::Vivid ? 0.05 : 0.0;
}

QString MotionPreferenceStorage::rawValue(MotionPreference preference)
{
    switch (preference) {
    case MotionPreference::Calm:
        return QStringLiteral("calm");
    case MotionPreference::Standard:
        break;
    case MotionPreference::Vivid:
        return QStringLiteral("vivid");
    }
    return QStringLiteral("standard");
}

std::optional<MotionPreference> MotionPreferenceStorage::fromRawValue(const QString& raw)
{
    for (MotionPreference p : allMotionPreferences())
        if (raw == rawValue(p))
            return p;
    return std::nullopt;
}

MotionPreference MotionPreferenceStorage::preferenceFromStoredText(const QString& raw)
{
    return fromRawValue(raw).value_or(defaultValue);
}

QString MotionPreferenceStorage::storedRawValue(const UserDefaults& defaults)
{
    // A value of another type (a number, a Boolean) is not a level.
    const QVariant value = defaults.value(key);
    if (!value.isValid())
        return defaultRawValue;
    if (value.metaType() != QMetaType::fromType<QString>())
        return QString();
    return value.toString();
}

MotionPreference currentMotionPreference(const UserDefaults& defaults)
{
    return MotionPreferenceStorage::preferenceFromStoredText(MotionPreferenceStorage::storedRawValue(defaults));
}

MotionPreference currentMotionPreference()
{
    return currentMotionPreference(UserDefaults::standard());
}

MotionPreferenceObserver::MotionPreferenceObserver(QObject* parent)
    : MotionPreferenceObserver(UserDefaults::standard(), parent)
{
}

MotionPreferenceObserver::MotionPreferenceObserver(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_preference(currentMotionPreference(defaults))
{
    // An observer made off the GUI thread still publishes there.
    if (!parent && QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    // Bound to this object: a write from another thread arrives queued on the GUI thread, and a
    // destroyed observer is never called.
    connect(&m_defaults.notifier(), &UserDefaultsNotifier::valueChanged, this, [this](const QString&) { refresh(); });
}

void MotionPreferenceObserver::refresh()
{
    const MotionPreference preference = currentMotionPreference(m_defaults);
    if (preference == m_preference)
        return;
    m_preference = preference;
    emit preferenceChanged(preference);
}
