#include "activity/ActivityFeedPulseClock.h"

#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <utility>

ActivityFeedPulseClock::ActivityFeedPulseClock(VisibleArea visibleArea, QObject* parent)
    : QObject(parent), m_visibleArea(std::move(visibleArea))
{
    m_clock.start();
}

ActivityFeedPulseClock::~ActivityFeedPulseClock() = default;

void ActivityFeedPulseClock::join(const QObject* key, QWidget* row, Frame frame)
{
    m_members.insert(key, Member{row, std::move(frame)});
    if (m_driver)
        return;
    // Only a frame driver: its value is unused, every row reads the clock.
    auto* driver = new QVariantAnimation(this);
    driver->setStartValue(0.0);
    driver->setEndValue(1.0);
    driver->setDuration(1000);
    driver->setLoopCount(-1);
    connect(driver, &QVariantAnimation::valueChanged, this, &ActivityFeedPulseClock::tick);
    m_driver = driver;
    driver->start(QAbstractAnimation::DeleteWhenStopped);
}

void ActivityFeedPulseClock::leave(const QObject* key)
{
    m_members.remove(key);
    if (m_members.isEmpty() && m_driver)
        m_driver->stop();
}

bool ActivityFeedPulseClock::isTicking() const
{
    return m_driver && m_driver->state() == QAbstractAnimation::Running;
}

double ActivityFeedPulseClock::pulseValue(qint64 elapsedMs, qint64 periodMs, double depth)
{
    const double phase = double(elapsedMs % periodMs) / double(periodMs);
    return 1.0 - depth * std::sin(std::numbers::pi * phase);
}

void ActivityFeedPulseClock::tick()
{
    const QRect area = m_visibleArea ? m_visibleArea() : QRect();
    if (area.isEmpty())
        return;
    for (const Member& member : std::as_const(m_members)) {
        if (member.row && member.row->geometry().intersects(area))
            member.frame();
    }
}
