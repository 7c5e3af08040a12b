#include "design/EntranceTransition.h"

#include "design/MotionAnimation.h"
#include "design/OffsetOpacityEffect.h"

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace {

int entranceDurationMs(const MotionAnimation& motion)
{
    return motion.kind == MotionAnimation::Kind::Spring ? int(motion.duration * 1000) : motion.durationMs();
}

// Runs `effect`'s fade from `from` to `to` with the motion's timing; `finished` runs queued, once
// the animation is over (dropping the effect deletes the animation, which must not happen inside
// its own signal). A spring's overshoot means nothing for a fade: its settling time runs on a
// cubic curve.
QVariantAnimation* startEntranceFade(OffsetOpacityEffect* effect, const MotionAnimation& motion, qreal from, qreal to,
                                     QEasingCurve::Type springCurve, std::function<void()> finished)
{
    auto* animation = new QVariantAnimation(effect);
    if (motion.kind == MotionAnimation::Kind::Spring) {
        animation->setDuration(entranceDurationMs(motion));
        animation->setEasingCurve(springCurve);
    } else {
        motion.apply(animation);
    }
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::finished, effect, std::move(finished), Qt::QueuedConnection);
    return animation;
}

} // namespace

namespace EntranceTransition {

void play(QWidget* target, const MotionAnimation& motion, double rise)
{
    if (!target)
        return;
    // Another effect (or an entrance still running) is left alone.
    if (target->graphicsEffect() || entranceDurationMs(motion) <= 0)
        return;
    auto* effect = new OffsetOpacityEffect(target);
    effect->setOpacity(0);
    effect->setOffset(rise);
    target->setGraphicsEffect(effect);
    const QPointer<QWidget> guarded(target);
    QVariantAnimation* animation = startEntranceFade(effect, motion, 0.0, 1.0, QEasingCurve::OutCubic, [guarded, effect] {
        if (guarded && guarded->graphicsEffect() == effect)
            guarded->setGraphicsEffect(nullptr);
    });
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, rise](const QVariant& value) {
        const qreal progress = value.toReal();
        effect->setOpacity(progress);
        effect->setOffset(rise * (1 - progress));
    });
    animation->start();
}

void playExit(QWidget* target, const MotionAnimation& motion)
{
    if (!target || target->isHidden())
        return;
    if (entranceDurationMs(motion) <= 0 || target->graphicsEffect()) {
        target->hide();
        return;
    }
    auto* effect = new OffsetOpacityEffect(target);
    target->setGraphicsEffect(effect);
    const QPointer<QWidget> guarded(target);
    QVariantAnimation* animation = startEntranceFade(effect, motion, 1.0, 0.0, QEasingCurve::InCubic, [guarded, effect] {
        if (!guarded || guarded->graphicsEffect() != effect)
            return;
        guarded->hide();
        guarded->setGraphicsEffect(nullptr);
    });
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setOpacity(value.toReal()); });
    animation->start();
}

} // namespace EntranceTransition
