#include "chat/bubbles/WorkingEffectTicker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QWidget>

namespace {
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr qint64 kReferenceDateSeconds = 978307200;
} // namespace

WorkingEffectTicker& WorkingEffectTicker::shared()
{
    static QPointer<WorkingEffectTicker> instance;
    if (!instance)
        instance = new WorkingEffectTicker(QCoreApplication::instance());
    return *instance;
}

WorkingEffectTicker& WorkingEffectTicker::everySecond()
{
    static QPointer<WorkingEffectTicker> instance;
    if (!instance)
        instance = new WorkingEffectTicker(QCoreApplication::instance(), 1000);
    return *instance;
}

WorkingEffectTicker::WorkingEffectTicker(QObject* parent, int intervalMs)
    : QObject(parent)
    , m_timer(this)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WorkingEffectTicker::tick);
}

void WorkingEffectTicker::subscribe(QWidget* view)
{
    if (!view || isSubscribed(view))
        return;
    m_subscribers.append(view);
    if (!m_timer.isActive())
        m_timer.start();
}

void WorkingEffectTicker::unsubscribe(QWidget* view)
{
    m_subscribers.removeIf([view](const QPointer<QWidget>& entry) { return entry.isNull() || entry == view; });
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

void WorkingEffectTicker::follow(QWidget* view, bool animating)
{
    if (animating && view->isVisible())
        subscribe(view);
    else
        unsubscribe(view);
}

bool WorkingEffectTicker::isSubscribed(const QWidget* view) const
{
    for (const QPointer<QWidget>& entry : m_subscribers) {
        if (entry == view)
            return true;
    }
    return false;
}

int WorkingEffectTicker::subscriberCount() const
{
    int count = 0;
    for (const QPointer<QWidget>& entry : m_subscribers)
        count += entry.isNull() ? 0 : 1;
    return count;
}

double WorkingEffectTicker::now() const
{
    if (m_timeOverride)
        return *m_timeOverride;
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateSeconds);
}

void WorkingEffectTicker::tick()
{
    m_subscribers.removeIf([](const QPointer<QWidget>& entry) { return entry.isNull(); });
    if (m_subscribers.isEmpty()) {
        m_timer.stop();
        return;
    }
    ++m_ticks;
    const QList<QPointer<QWidget>> views = m_subscribers;
    for (const QPointer<QWidget>& view : views) {
        if (view && view->isVisible())
            view->update();
    }
    emit ticked();
}
