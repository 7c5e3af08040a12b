#include "platform/WallClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTime>
#include <QTimeZone>

#include <algorithm>

namespace {

QDateTime minuteOf(const QDateTime& time)
{
    return QDateTime(time.date(), QTime(time.time().hour(), time.time().minute()), time.timeZone());
}

} // namespace

WallClock& WallClock::shared()
{
    static QPointer<WallClock> clock;
    if (!clock)
        clock = new WallClock(QCoreApplication::instance());
    return *clock;
}

WallClock::WallClock(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A minute's turn need not be exact to the millisecond.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        announceIfNewMinute();
        armForNextMinute();
    });
    m_lastMinute = minuteOf(now());
    armForNextMinute();
}

QDateTime WallClock::now() const
{
    return m_override.value_or(QDateTime::currentDateTime());
}

void WallClock::setOverride(const std::optional<QDateTime>& time)
{
    m_override = time;
    if (m_override)
        m_timer.stop();
    else
        armForNextMinute();
    announceIfNewMinute();
}

void WallClock::armForNextMinute()
{
    if (m_override)
        return;
    const QDateTime current = QDateTime::currentDateTime();
    const qint64 untilNext = current.msecsTo(minuteOf(current).addSecs(60));
    // A little past the turn, so the new minute is read even by a timer that fires early.
    m_timer.start(int(std::max<qint64>(untilNext, 0)) + 250);
}

void WallClock::announceIfNewMinute()
{
    const QDateTime minute = minuteOf(now());
    if (minute == m_lastMinute)
        return;
    m_lastMinute = minute;
    emit minuteChanged(now());
}
