#include "activity/ActivityFeedRowLine.h"

#include "activity/ActivityFeedPulseClock.h"
#include "activity/ActivityFeedView.h"
#include "activity/SubagentIndicator.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/RestingOpacityEffect.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// One bounce of the symbol when the row shows another event, and one breath of the working pulse.
constexpr int kFeedRowBounceMs = 480;
constexpr int kFeedRowPulseMs = 1400;
constexpr double kFeedRowPulseDepth = 0.6;

} // namespace

bool ActivityFeedRowLine::isBouncing() const
{
    return m_bounceAnimation && m_bounceAnimation->state() == QAbstractAnimation::Running;
}

bool ActivityFeedRowLine::isPulsing() const
{
    return m_pulseClock && m_pulseClock->contains(this);
}

double ActivityFeedRowLine::symbolOpacity() const
{
    if (!isPulsing())
        return 1.0;
    return ActivityFeedPulseClock::pulseValue(m_pulseClock->nowMs() - m_pulseStartMs, kFeedRowPulseMs, kFeedRowPulseDepth);
}

double ActivityFeedRowLine::symbolScale() const
{
    // Up by a quarter, a small dip below rest, then settled.
    const double t = std::clamp(m_bounce, 0.0, 1.0);
    const auto ease = [](double from, double to, double part) {
        return from + (to - from) * (part * part * (3.0 - 2.0 * part));
    };
    if (t < 0.35)
        return ease(1.0, 1.25, t / 0.35);
    if (t < 0.7)
        return ease(1.25, 0.95, (t - 0.35) / 0.35);
    return ease(0.95, 1.0, (t - 0.7) / 0.3);
}

double ActivityFeedRowLine::indicatorCapsuleScale() const
{
    return m_indicatorScales ? 0.5 + 0.5 * std::max(0.0, m_indicatorAppear) : 1.0;
}

void ActivityFeedRowLine::playIndicatorArrival()
{
    animateIndicator(0.0, 1.0, [this] {
        if (m_indicator)
            m_indicator->setGraphicsEffect(nullptr);
    });
}

void ActivityFeedRowLine::removeIndicator()
{
    if (!m_indicator || m_indicatorLeaving)
        return;
    if (!isVisible() || m_modern) {
        delete m_indicator.data();
        setIndicator(nullptr);
        return;
    }
    m_indicatorLeaving = true;
    animateIndicator(m_indicatorAppear, 0.0, [this] {
        m_indicatorLeaving = false;
        delete m_indicator.data();
        m_indicatorAppear = 1.0;
        setIndicator(nullptr);
    });
}

void ActivityFeedRowLine::animateIndicator(double from, double to, std::function<void()> finished)
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    m_indicatorScales = MotionRule::allowsMotion(motion.reduceMotion(), motion.preference());
    if (m_indicatorAnimation)
        m_indicatorAnimation->stop();
    auto* fade = new RestingOpacityEffect(m_indicator);
    m_indicator->setGraphicsEffect(fade);
    QPointer<QGraphicsOpacityEffect> guardedFade(fade);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    MotionRule::defaultSpring().apply(animation);
    const auto apply = [this, guardedFade](double value) {
        m_indicatorAppear = value;
        if (guardedFade)
            guardedFade->setOpacity(std::clamp(value, 0.0, 1.0));
        if (m_indicator)
            m_indicator->setDrawScale(indicatorCapsuleScale());
        update();
    };
    connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant& value) { apply(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [apply, to, finished = std::move(finished)] {
        apply(to);
        finished();
    });
    m_indicatorAppear = from;
    fade->setOpacity(std::clamp(from, 0.0, 1.0));
    m_indicator->setDrawScale(indicatorCapsuleScale());
    m_indicatorAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ActivityFeedRowLine::isIndicatorArriving() const
{
    return m_indicatorAnimation && m_indicatorAnimation->state() == QAbstractAnimation::Running;
}

void ActivityFeedRowLine::bounceSymbol()
{
    if (!MotionRule::allowsMotion(MotionContextProvider::shared().reduceMotion(), MotionContextProvider::shared().preference()))
        return;
    if (m_bounceAnimation)
        m_bounceAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kFeedRowBounceMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_bounce = value.toDouble();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_bounce = 1.0;
        update();
    });
    m_bounce = 0.0;
    m_bounceAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ActivityFeedRowLine::syncPulse()
{
    // Working events breathe while on screen: the chip's symbol in the classic line, the status
    // dot in the modern one (a subagent badge has its own motion). Reduced motion keeps them still.
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const bool wanted = m_working && !m_indicator && isVisible()
        && MotionRule::allowsMotion(motion.reduceMotion(), motion.preference());
    if (wanted == isPulsing())
        return;
    if (!wanted) {
        if (m_pulseClock)
            m_pulseClock->leave(this);
        update();
        return;
    }
    m_pulseClock = m_feed ? m_feed->pulseClock() : nullptr;
    if (!m_pulseClock)
        return;
    m_pulseStartMs = m_pulseClock->nowMs();
    m_pulseClock->join(this, parentWidget(), [this] {
        const Geometry& g = geometryFor(width());
        update(m_modern ? g.dot : g.source);
    });
}

void ActivityFeedRowLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncPulse();
}

void ActivityFeedRowLine::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncPulse();
}
