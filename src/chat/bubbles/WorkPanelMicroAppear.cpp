#include "chat/bubbles/WorkPanelMicroAppear.h"

#include "chat/bubbles/WorkPanelMotion.h"
#include "design/RestingOpacityEffect.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

WorkPanelMicroAppear::WorkPanelMicroAppear(QWidget* target, bool enabled, const MotionContext& context,
                                           std::function<void()> onMaterialized)
    : QObject(target)
    , m_target(target)
    , m_enabled(enabled)
    , m_context(context)
    , m_onMaterialized(std::move(onMaterialized))
{
    if (m_target) {
        m_target->installEventFilter(this);
        applyOpacity();
        if (m_target->isVisible())
            QTimer::singleShot(0, this, [this] { start(); });
    }
}

double WorkPanelMicroAppear::contentOpacity() const
{
    return m_enabled && !m_completed ? m_progress : 1.0;
}

void WorkPanelMicroAppear::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        m_progress = 1;
        if (m_animation)
            m_animation->stop();
        complete();
    }
    applyOpacity();
}

void WorkPanelMicroAppear::start()
{
    if (!m_enabled) {
        m_progress = 1;
        complete();
        applyOpacity();
        return;
    }
    if (m_started || m_completed)
        return;
    m_started = true;
    m_duration = WorkPanelMotion::appearDuration(m_context);
    QTimer::singleShot(0, this, [this] { reveal(); });
}

void WorkPanelMicroAppear::reveal()
{
    if (m_completed)
        return;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_progress);
    animation->setEndValue(1.0);
    animation->setDuration(int(m_duration * 1000));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        applyOpacity();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    QTimer::singleShot(int(m_duration * 1000), this, [this] {
        if (!m_completed) {
            m_progress = 1;
            complete();
            applyOpacity();
        }
    });
}

void WorkPanelMicroAppear::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    if (m_onMaterialized) {
        const std::function<void()> callback = m_onMaterialized;
        callback();
    }
}

void WorkPanelMicroAppear::applyOpacity()
{
    if (!m_target)
        return;
    const double opacity = contentOpacity();
    if (opacity >= 1.0) {
        // Fully shown: draw directly, without an effect.
        if (m_effect && m_target->graphicsEffect() == m_effect)
            m_target->setGraphicsEffect(nullptr);
        return;
    }
    if (!m_effect) {
        m_effect = new RestingOpacityEffect(m_target);
        m_target->setGraphicsEffect(m_effect);
    }
    m_effect->setOpacity(opacity);
}

bool WorkPanelMicroAppear::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Show)
        start();
    return QObject::eventFilter(watched, event);
}
