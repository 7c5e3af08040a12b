#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

// Time for the motion effects' own timers (shake steps, breathing). The system clock uses real
// timers; tests use ManualMotionClock and step time exactly.
class MotionClock
{
public:
    virtual ~MotionClock() = default;

    // Milliseconds since some fixed start.
    virtual qint64 nowMs() const = 0;
    // Calls `callback` once after `delayMs`, unless `context` is gone by then.
    virtual void schedule(qint64 delayMs, QObject* context, std::function<void()> callback) = 0;

    // The application's real clock.
    static MotionClock& system();
};

// A clock that moves only when told; callbacks run in time order as advance() passes them.
class ManualMotionClock : public MotionClock
{
public:
    qint64 nowMs() const override { return m_now; }
    void schedule(qint64 delayMs, QObject* context, std::function<void()> callback) override;

    // Moves time forward, running every callback that falls due, those scheduled meanwhile included.
    void advance(qint64 ms);
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Pending
    {
        qint64 due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    qint64 m_now = 0;
    quint64 m_order = 0;
    std::vector<Pending> m_pending;
};
