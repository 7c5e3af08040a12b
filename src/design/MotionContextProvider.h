#pragma once

#include "design/MotionContext.h"
#include "design/MotionSurfaceSwitch.h"

#include <QObject>

class ReduceMotion;
class UserDefaults;

// The application's motion context: the stored level ("kavo_motion_preference", read leniently)
// with the desktop's reduce-motion flag, and the per-surface switches. Every animated view of the
// main and settings windows reads it here and follows its change signals; a write of the key
// anywhere, or a change of the desktop setting, reaches every reader without a restart.
class MotionContextProvider : public QObject
{
    Q_OBJECT
public:
    // The application's provider over the standard user defaults and the shared reduce-motion reader.
    static MotionContextProvider& shared();

    MotionContextProvider(UserDefaults& defaults, ReduceMotion& reduceMotion, QObject* parent = nullptr);

    MotionContext context() const { return m_context; }
    MotionPreference preference() const { return m_context.preference; }
    bool reduceMotion() const { return m_context.reduceMotion; }
    bool isSuppressed() const { return m_context.isSuppressed(); }
    // The stored text of the level, as written ("standard" when absent).
    QString rawPreference() const;

    bool isSurfaceOn(MotionSurfaceSwitch surface) const;

    UserDefaults& defaults() const { return m_defaults; }

signals:
    // Only when one of the two fields changed.
    void contextChanged(const MotionContext& context);
    void surfaceSwitchChanged(MotionSurfaceSwitch surface, bool on);

private:
    void refresh();

    UserDefaults& m_defaults;
    ReduceMotion& m_reduceMotion;
    MotionContext m_context;
};
