#include "kanban/KanbanScaleFadeEffect.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

void KanbanScaleFadeEffect::setProgress(qreal opacity, qreal scale)
{
    m_opacity = std::clamp<qreal>(opacity, 0, 1);
    m_scale = std::max<qreal>(scale, 0);
    update();
}

void KanbanScaleFadeEffect::draw(QPainter* painter)
{
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF centre = QPointF(origin) + QPointF(size.width() / 2, size.height() / 2);
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(QPointF(origin), pixmap);
    painter->restore();
}

void KanbanScaleFadeEffect::play(QWidget* target, const MotionAnimation& motion, bool scaled, qreal fromScale,
                                 bool appearing, std::function<void()> finished)
{
    if (!target)
        return;
    const bool spring = motion.kind == MotionAnimation::Kind::Spring;
    const int durationMs = spring ? int(motion.duration * 1000) : motion.durationMs();
    if (durationMs <= 0) {
        if (finished)
            finished();
        return;
    }
    auto* effect = new KanbanScaleFadeEffect(target);
    const qreal startScale = scaled ? fromScale : 1.0;
    effect->setProgress(appearing ? 0 : 1, appearing ? startScale : 1);
    target->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(effect);
    // The opacity follows a spring's settling time on an ease-out; the scale may overshoot a little.
    if (spring) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        motion.apply(animation);
    }
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, appearing, startScale](const QVariant& value) {
        const qreal t = value.toReal();
        const qreal shown = appearing ? t : 1 - t;
        effect->setProgress(shown, startScale + (1 - startScale) * shown);
    });
    const QPointer<QWidget> guarded(target);
    // Queued: dropping the effect deletes the animation, which must not happen inside its signal.
    QObject::connect(
        animation, &QVariantAnimation::finished, effect,
        [guarded, effect, finished] {
            if (guarded && guarded->graphicsEffect() == effect)
                guarded->setGraphicsEffect(nullptr);
            if (finished)
                finished();
        },
        Qt::QueuedConnection);
    animation->start();
}
