#include "design/DisplayLinkedArrivalModifier.h"

#include "design/OffsetOpacityEffect.h"

#include <QEasingCurve>
#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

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
    if (m_enabled) {
        m_effect = new OffsetOpacityEffect(m_target);
        apply();
        m_target->setGraphicsEffect(m_effect);
    } else {
        m_progress = 1;
    }
    m_target->installEventFilter(this);
    if (m_target->isVisible())
        QTimer::singleShot(0, this, [this] { cameOnScreen(); });
}

double DisplayLinkedArrivalModifier::duration(const MotionContext& context)
{
    return duration(DisplayLinkedArrivalRole::other, context);
}

double DisplayLinkedArrivalModifier::duration(DisplayLinkedArrivalRole role, const MotionContext& context)
{
    if (context.isSuppressed())
        return 0.08;
    return role == DisplayLinkedArrivalRole::feed ? 0.47 : 0.22;
}

bool DisplayLinkedArrivalModifier::rises(bool opacityOnly, const MotionContext& context)
{
    return !opacityOnly && !context.isSuppressed();
}

qreal DisplayLinkedArrivalModifier::feedEasedProgress(double elapsedSeconds, const MotionContext& context)
{
    const double t = elapsedSeconds / duration(DisplayLinkedArrivalRole::feed, context);
    const double p = std::clamp(t, 0.0, 1.0);
    return p * p;
}

qreal DisplayLinkedArrivalModifier::feedOffset(double elapsedSeconds, const MotionContext& context)
{
    if (context.isSuppressed())
        return 0;
    return (1.0 - feedEasedProgress(elapsedSeconds, context)) * kRise;
}

qreal DisplayLinkedArrivalModifier::contentOpacity() const
{
    if (!m_enabled || m_completed)
        return 1.0;
    return m_progress;
}

qreal DisplayLinkedArrivalModifier::contentOffset() const
{
    if (!m_enabled || m_completed)
        return 0;
    if (isFeed())
        return m_context.isSuppressed() ? 0 : (1.0 - m_progress) * kRise;
    if (!rises(effectiveOpacityOnly(), m_context))
        return 0;
    return kRise * (1.0 - m_progress);
}

bool DisplayLinkedArrivalModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Show)
        cameOnScreen();
    return QObject::eventFilter(watched, event);
}

void DisplayLinkedArrivalModifier::cameOnScreen()
{
    if (!m_enabled) {
        finish();
        return;
    }
    if (isFeed())
        startFeed();
    else
        startChat();
}

void DisplayLinkedArrivalModifier::startChat()
{
    if (m_chatStarted || m_completed)
        return;
    m_chatStarted = true;
    m_latchedOpacityOnly = m_opacityOnly;
    m_hasLatchedOpacityOnly = true;
    QTimer::singleShot(0, this, [this] {
        if (m_completed)
            return;
        const int ms = int(duration(m_role, m_context) * 1000);
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(ms);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(m_progress);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toReal();
            apply();
        });
        m_animation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        m_clock->schedule(ms, this, [this] { finish(); });
    });
}

void DisplayLinkedArrivalModifier::startFeed()
{
    if (m_feedStarted || m_completed)
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_feedStarted || m_completed)
            return;
        m_feedStarted = true;
        m_feedStartMs = m_clock->nowMs();
        m_feedTimer = new QTimer(this);
        m_feedTimer->setTimerType(Qt::PreciseTimer);
        m_feedTimer->setInterval(kFeedFrameIntervalMs);
        connect(m_feedTimer, &QTimer::timeout, this, &DisplayLinkedArrivalModifier::feedFrame);
        m_feedTimer->start();
        feedFrame();
    });
}

void DisplayLinkedArrivalModifier::feedFrame()
{
    if (m_completed || !m_enabled)
        return;
    const double elapsed = double(m_clock->nowMs() - m_feedStartMs) / 1000.0;
    m_progress = feedEasedProgress(elapsed, m_context);
    apply();
    if (elapsed >= duration(m_role, m_context))
        finish();
}

void DisplayLinkedArrivalModifier::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        return; // turning it back on replays nothing
    if (isFeed() && m_feedStarted && !m_completed) {
        // The running arrival is drawn plainly from now on; it reports nothing more.
        if (m_feedTimer)
            m_feedTimer->stop();
        dropEffect();
        return;
    }
    finish();
}

void DisplayLinkedArrivalModifier::apply()
{
    if (!m_effect)
        return;
    m_effect->setOpacity(contentOpacity());
    m_effect->setOffset(contentOffset());
}

void DisplayLinkedArrivalModifier::dropEffect()
{
    if (m_target && m_effect && m_target->graphicsEffect() == m_effect)
        m_target->setGraphicsEffect(nullptr); // in place: draw directly again
}

void DisplayLinkedArrivalModifier::finish()
{
    if (m_completed)
        return;
    m_completed = true;
    m_progress = 1;
    if (m_animation)
        m_animation->stop();
    if (m_feedTimer)
        m_feedTimer->stop();
    if (m_target)
        m_target->removeEventFilter(this);
    dropEffect();
    if (m_onMaterialized) {
        const std::function<void()> report = m_onMaterialized;
        report();
    }
}
