#pragma once

#include "design/MotionPreference.h"

#include <QObject>

class UserDefaults;

// Follows the stored level. Changes are assigned on the GUI thread only: a write made on
// another thread reaches the observer queued, and the value is read again there.
class MotionPreferenceObserver : public QObject
{
    Q_OBJECT
public:
    explicit MotionPreferenceObserver(QObject* parent = nullptr);
    explicit MotionPreferenceObserver(UserDefaults& defaults, QObject* parent = nullptr);

    MotionPreference preference() const { return m_preference; }

signals:
    void preferenceChanged(MotionPreference preference);

private:
    void refresh();

    UserDefaults& m_defaults;
    MotionPreference m_preference;
};
