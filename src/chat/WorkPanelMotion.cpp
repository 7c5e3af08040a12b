#include "chat/WorkPanelMotion.h"

#include "design/MotionContextProvider.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace WorkPanelMotion {

MotionAnimation disclosure(const MotionContext& context)
{
    if (context.reduceMotion || context.preference == MotionPreference::Calm)
        return MotionAnimation::linear(0.08);
    if (context.preference == MotionPreference::Vivid)
        return MotionAnimation::spring(0.275, 0.75);
    return MotionAnimation::spring(0.22, 0.8);
}

MotionAnimation handoffBeat(const MotionContext& context)
{
    if (context.reduceMotion || context.preference == MotionPreference::Calm)
        return MotionAnimation::linear(0.08);
    return MotionAnimation::easeIn(0.34);
}

double appearDuration(const MotionContext& context)
{
    return context.reduceMotion || context.preference == MotionPreference::Calm ? 0.08 : 0.12;
}

MotionContext currentContext()
{
    return MotionContextProvider::shared().context();
}

void fadeIn(QWidget* widget, const MotionAnimation& animation)
{
    if (!widget || widget->graphicsEffect())
        return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(widget);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // A spring's overshoot means nothing for opacity: run its settling time on an ease-out.
    fade->setDuration(std::max(1, animation.kind == MotionAnimation::Kind::Spring
                                      ? int(animation.duration * 1000)
                                      : animation.durationMs()));
    fade->setEasingCurve(animation.kind == MotionAnimation::Kind::Linear ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    QPointer<QGraphicsOpacityEffect> guard(effect);
    QObject::connect(fade, &QVariantAnimation::valueChanged, effect, [guard](const QVariant& value) {
        if (guard)
            guard->setOpacity(value.toDouble());
    });
    QPointer<QWidget> target(widget);
    QObject::connect(fade, &QVariantAnimation::finished, widget, [target, guard] {
        // Drop the effect so the content draws directly again.
        if (target && guard && target->graphicsEffect() == guard)
            target->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace WorkPanelMotion
