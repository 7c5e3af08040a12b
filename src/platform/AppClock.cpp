#include "platform/AppClock.h"

#include <QTimer>

#include <algorithm>

namespace {

class SystemAppClock : public AppClock
{
public:
    SystemAppClock() { m_elapsed.start(); }

    qint64 nowMs() const override { return m_elapsed.elapsed(); }

    void schedule(qint64 delayMs, QObject* context, std::function<void()> callback) override
    {
        QTimer::singleShot(std::chrono::milliseconds(delayMs), Qt::PreciseTimer, context, std::move(callback));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

AppClock& AppClock::system()
{
    static SystemAppClock clock;
    return clock;
}

void ManualClock::schedule(qint64 delayMs, QObject* context, std::function<void()> callback)
{
    m_pending.push_back({m_now + std::max<qint64>(0, delayMs), m_order++, context, std::move(callback)});
}

void ManualClock::advance(qint64 ms)
{
    const qint64 end = m_now + ms;
    for (;;) {
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_pending.end() || next->due > end)
            break;
        Pending item = std::move(*next);
        m_pending.erase(next);
        m_now = item.due;
        if (item.context)
            item.callback();
    }
    m_now = end;
}

std::optional<qint64> ManualClock::msUntilNext() const
{
    std::optional<qint64> due;
    for (const Pending& p : m_pending) {
        if (p.context && (!due || p.due < *due))
            due = p.due;
    }
    if (!due)
        return std::nullopt;
    return *due - m_now;
}
