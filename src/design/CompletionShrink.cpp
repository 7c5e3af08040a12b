#include "design/CompletionShrink.h"

#include "design/MotionRule.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

CompletionShrink::CompletionShrink(QWidget* target, const MotionEffectInputs& inputs)
    : QGraphicsEffect(target)
    , m_inputs(inputs)
{
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    target->setGraphicsEffect(this);
}

CompletionShrink* completionShrink(QWidget* target, bool triggered)
{
    auto* effect = new CompletionShrink(target);
    effect->setTriggered(triggered);
    return effect;
}

void CompletionShrink::setTriggered(bool triggered)
{
    if (triggered == m_triggered)
        return;
    m_triggered = triggered;
    const MotionAnimation animation =
        MotionRule::animation(MotionSpring::smooth(), MotionSpring::smoothVivid(), m_inputs.context().context());
    m_lastAnimation = animation;
    m_animation->stop();
    animation.apply(m_animation);
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(triggered ? 1.0 : 0.0);
    m_animation->start();
}

void CompletionShrink::draw(QPainter* painter)
{
    if (qFuzzyIsNull(m_progress)) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QRectF bounds = boundingRect();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * contentOpacity());
    painter->translate(bounds.center());
    painter->scale(scale(), scale());
    painter->translate(-bounds.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
