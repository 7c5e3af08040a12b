#pragma once

#include "design/MotionPreference.h"

#include <QMetaType>

// The two inputs every animated view decides from. Views read the application's current context
// from MotionContextProvider; a default context (standard, reduce motion off) stands wherever
// none was given.
struct MotionContext
{
    MotionPreference preference = MotionPreference::Standard;
    bool reduceMotion = false;

    // Decorative motion runs and state changes use their springs.
    bool allowsMotion() const;
    // The motion rule's "suppressed": reduce motion on, or the level calm.
    bool isSuppressed() const { return !allowsMotion(); }

    bool operator==(const MotionContext&) const = default;
};

Q_DECLARE_METATYPE(MotionContext)
