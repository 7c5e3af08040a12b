#pragma once

#include "design/MotionAnimation.h"
#include "design/MotionEffectInputs.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QVariant>

class QVariantAnimation;

// The change of a state pill or icon: when the driving value changes, the old look gives way to
// the new one with a replace effect (the old scales down and fades, the new scales up) on the
// snappy spring, or a plain cross-fade with the instant fade under reduce motion or the calm
// level. Set the new content first, then the value. Installs itself as the widget's graphics effect.
class StatePillTransition : public QGraphicsEffect
{
    Q_OBJECT
public:
    explicit StatePillTransition(QWidget* target, const MotionEffectInputs& inputs = {});

    // A value unequal to the previous one runs the transition; the first value only records it.
    void setValue(const QVariant& value);

    // Whether the last change used the replace effect (else the cross-fade).
    bool lastChangeReplaced() const { return m_replace; }
    std::optional<MotionAnimation> lastAnimation() const { return m_lastAnimation; }
    qreal progress() const { return m_progress; }
    QVariantAnimation* animation() const { return m_animation; }

protected:
    void draw(QPainter* painter) override;

private:
    MotionEffectInputs m_inputs;
    QVariant m_value;
    bool m_hasValue = false;
    bool m_replace = false;
    qreal m_progress = 1;
    std::optional<MotionAnimation> m_lastAnimation;
    QVariantAnimation* m_animation = nullptr;
    QPixmap m_last;
    QPoint m_lastOffset;
    QPixmap m_old;
    QPoint m_oldOffset;
};

StatePillTransition* statePillTransition(QWidget* target, const QVariant& value);
