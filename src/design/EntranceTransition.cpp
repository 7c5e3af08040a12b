#include "design/EntranceTransition.h"

#include "design/MotionAnimation.h"
#include "design/OffsetOpacityEffect.h"

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace EntranceTransition {

void play(QWidget* target, const MotionAnimation& motion, double rise)
{
    if (!target)
        return;
    // Another effect (or an entrance still running) is left alone.
    const bool spring = motion.kind == MotionAnimation::Kind::Spring;
    const int durationMs = spring ? int(motion.duration * 1000) : motion.durationMs();
    if (target->graphicsEffect() || durationMs <= 0)
        return;
    auto* effect = new OffsetOpacityEffect(target);
    effect->setOpacity(0);
    effect->setOffset(rise);
    target->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(effect);
    // A spring's overshoot means nothing for a fade: its settling time runs on an ease-out.
    if (spring) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        motion.apply(animation);
    }
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, rise](const QVariant& value) {
        const qreal progress = value.toReal();
        effect->setOpacity(progress);
        effect->setOffset(rise * (1 - progress));
    });
    const QPointer<QWidget> guarded(target);
    // Queued: dropping the effect deletes the animation, which must not happen inside its signal.
    QObject::connect(
        animation, &QVariantAnimation::finished, effect,
        [guarded, effect] {
            if (guarded && guarded->graphicsEffect() == effect)
                guarded->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
    animation->start();
}

void playExit(QWidget* target, const MotionAnimation& motion)
{
    if (!target)
        return;
    const bool spring = motion.kind == MotionAnimation::Kind::Spring;
    const int durationMs = spring ? int(motion.duration * 1000) : motion.durationMs();
    if (target->isHidden())
        return;
    if (durationMs <= 0 || target->graphicsEffect()) {
        target->hide();
        return;
    }
    auto* effect = new OffsetOpacityEffect(target);
    target->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(effect);
    if (spring) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::InCubic);
    } else {
        motion.apply(animation);
    }
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setOpacity(value.toReal()); });
    const QPointer<QWidget> guarded(target);
    QObject::connect(
        animation, &QVariantAnimation::finished, effect,
        [guarded, effect] {
            if (!guarded || guarded->graphicsEffect() != effect)
                return;
            guarded->hide();
            guarded->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
    animation->start();
}

} // namespace EntranceTransition
