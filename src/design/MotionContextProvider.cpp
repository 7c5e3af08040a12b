#include "design/MotionContextProvider.h"

#include "design/MotionEffectInputs.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsNotifier.h"

#include <QCoreApplication>

MotionContextProvider& MotionContextProvider::shared()
{
    static MotionContextProvider* instance =
        new MotionContextProvider(UserDefaults::standard(), ReduceMotion::shared(), QCoreApplication::instance());
    return *instance;
}

MotionContextProvider& MotionEffectInputs::context() const
{
    return provider ? *provider : MotionContextProvider::shared();
}

MotionContextProvider::MotionContextProvider(UserDefaults& defaults, ReduceMotion& reduceMotion, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_reduceMotion(reduceMotion)
{
    m_context = {currentMotionPreference(m_defaults), m_reduceMotion.enabled()};
    // Both sources are bound to this object, so a change from another thread arrives queued.
    connect(&m_defaults.notifier(), &UserDefaultsNotifier::valueChanged, this, [this](const QString& key) {
        if (key == MotionPreferenceStorage::key) {
            refresh();
            return;
        }
        for (MotionSurfaceSwitch surface : MotionSurfaceSwitches::all())
            if (key == MotionSurfaceSwitches::key(surface))
                emit surfaceSwitchChanged(surface, isSurfaceOn(surface));
    });
    connect(&m_reduceMotion, &ReduceMotion::enabledChanged, this, [this] { refresh(); });
}

QString MotionContextProvider::rawPreference() const
{
    return MotionPreferenceStorage::storedRawValue(m_defaults);
}

bool MotionContextProvider::isSurfaceOn(MotionSurfaceSwitch surface) const
{
    return MotionSurfaceSwitches::isOn(surface, m_defaults);
}

void MotionContextProvider::refresh()
{
    const MotionContext context{currentMotionPreference(m_defaults), m_reduceMotion.enabled()};
    if (context == m_context)
        return;
    m_context = context;
    emit contextChanged(context);
}
