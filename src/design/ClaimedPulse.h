#pragma once

#include "design/MotionEffectInputs.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class BreathingOpacity;

// A rounded outline (radius 8, 1.4-point line) laid over work that is claimed, transparent to
// clicks: breathing at 0.55 of the accent while motion is allowed, steady at 0.25 under reduce
// motion or the calm level, invisible while not active.
class ClaimedPulse : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 8.0;
    static constexpr qreal lineWidth = 1.4;

    ClaimedPulse(QWidget* target, const QColor& accent, const MotionEffectInputs& inputs = {});

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setAccent(const QColor& accent);

    // Active and motion allowed.
    bool isBreathing() const;
    // The outline's own opacity before breathing: 0.55, 0.25 or 0.
    qreal outlineOpacity() const;
    BreathingOpacity* breathing() const { return m_breathing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<QWidget> m_target;
    QColor m_accent;
    MotionEffectInputs m_inputs;
    bool m_active = false;
    BreathingOpacity* m_breathing = nullptr;
};

ClaimedPulse* claimedPulse(QWidget* target, bool active, const QColor& accent);
