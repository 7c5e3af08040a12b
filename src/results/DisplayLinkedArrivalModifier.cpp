#include "results/DisplayLinkedArrivalModifier.h"

#include "design/MotionAnimation.h"
#include "design/OffsetOpacityEffect.h"

#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

DisplayLinkedArrivalModifier::DisplayLinkedArrivalModifier(QWidget* target, DisplayLinkedArrivalRole role,
                                                           bool enabled, bool opacityOnly, const MotionContext& context,
                                                           std::function<void()> onMaterialized)
    : QObject(target)
    , m_target(target)
    , m_role(role)
    , m_enabled(enabled)
    , m_opacityOnly(opacityOnly)
    , m_context(context)
    , m_onMaterialized(std::move(onMaterialized))
{
    if (!m_enabled) {
        // Nothing plays, so there is no arrival to report.
        m_completed = true;
        m_progress = 1;
        return;
    }
    m_effect = new OffsetOpacityEffect(m_target);
    apply();
    m_target->setGraphicsEffect(m_effect);
    m_target->installEventFilter(this);
    if (m_target->isVisible())
        QTimer::singleShot(0, this, [this] { start(); });
}

double DisplayLinkedArrivalModifier::duration(const MotionContext& context)
{
    return MotionFade::easeOut(context.reduceMotion, context.preference).durationMs() / 1000.0;
}

bool DisplayLinkedArrivalModifier::rises(bool opacityOnly, const MotionContext& context)
{
    return !opacityOnly && !context.isSuppressed();
}

qreal DisplayLinkedArrivalModifier::contentOffset() const
{
    if (m_completed || !rises(m_opacityOnly, m_context))
        return 0;
    return kRise * (1.0 - m_progress);
}

bool DisplayLinkedArrivalModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Show)
        start();
    return QObject::eventFilter(watched, event);
}

void DisplayLinkedArrivalModifier::start()
{
    if (m_started || m_completed)
        return;
    m_started = true;
    const MotionAnimation& motion = MotionFade::easeOut(m_context.reduceMotion, m_context.preference);
    auto* animation = new QVariantAnimation(this);
    motion.apply(animation);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        apply();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] { finish(); });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DisplayLinkedArrivalModifier::apply()
{
    if (!m_effect)
        return;
    m_effect->setOpacity(contentOpacity());
    m_effect->setOffset(contentOffset());
}

void DisplayLinkedArrivalModifier::finish()
{
    if (m_completed)
        return;
    m_completed = true;
    m_progress = 1;
    if (m_animation)
        m_animation->stop();
    if (m_target) {
        m_target->removeEventFilter(this);
        // In place: draw directly again.
        if (m_effect && m_target->graphicsEffect() == m_effect)
            m_target->setGraphicsEffect(nullptr);
    }
    if (m_onMaterialized) {
        const std::function<void()> report = m_onMaterialized;
        report();
    }
}
