#include "design/StatePillTransition.h"

#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace {
// How small the outgoing and incoming looks get in the replace effect.
constexpr qreal kReplaceScale = 0.6;
} // namespace

StatePillTransition::StatePillTransition(QWidget* target, const MotionEffectInputs& inputs)
    : QGraphicsEffect(target)
    , m_inputs(inputs)
{
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_old = QPixmap();
        update();
    });
    target->setGraphicsEffect(this);
}

StatePillTransition* statePillTransition(QWidget* target, const QVariant& value)
{
    auto* effect = new StatePillTransition(target);
    effect->setValue(value);
    return effect;
}

void StatePillTransition::setValue(const QVariant& value)
{
    if (!m_hasValue) {
        m_hasValue = true;
        m_value = value;
        return;
    }
    if (value == m_value)
        return;
    m_value = value;
    const MotionContext context = m_inputs.context().context();
    m_replace = context.allowsMotion();
    const MotionAnimation animation =
        MotionRule::animation(MotionSpring::snappy(), MotionSpring::snappyVivid(), context);
    m_lastAnimation = animation;
    m_old = m_last;
    m_oldOffset = m_lastOffset;
    m_animation->stop();
    animation.apply(m_animation);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_progress = 0;
    m_animation->start();
    update();
}

void StatePillTransition::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    if (m_animation->state() != QAbstractAnimation::Running || m_old.isNull()) {
        m_last = pixmap;
        m_lastOffset = offset;
        painter->drawPixmap(offset, pixmap);
        return;
    }
    const qreal p = m_progress;
    const qreal fadeIn = std::clamp(p, 0.0, 1.0);
    const QRectF bounds = boundingRect();
    auto drawScaled = [&](const QPixmap& image, QPoint at, qreal scale, qreal opacity) {
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->translate(bounds.center());
        painter->scale(scale, scale);
        painter->translate(-bounds.center());
        painter->drawPixmap(at, image);
        painter->restore();
    };
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_replace) {
        drawScaled(m_old, m_oldOffset, 1.0 - (1.0 - kReplaceScale) * fadeIn, 1.0 - fadeIn);
        drawScaled(pixmap, offset, kReplaceScale + (1.0 - kReplaceScale) * p, fadeIn);
    } else {
        drawScaled(m_old, m_oldOffset, 1.0, 1.0 - fadeIn);
        drawScaled(pixmap, offset, 1.0, fadeIn);
    }
}
