#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

// The time behind the application's own delays and timeouts (motion steps, a status line's
// lifetime, a restart's back-off). The system clock uses real timers; tests use ManualClock and
// step time exactly, so no test waits for a timer to be late or early enough.
class AppClock
{
public:
    virtual ~AppClock() = default;

    // Milliseconds since some fixed start.
    virtual qint64 nowMs() const = 0;
    // Calls `callback` once after `delayMs`, unless `context` is gone by then.
    virtual void schedule(qint64 delayMs, QObject* context, std::function<void()> callback) = 0;

    // The application's real clock.
    static AppClock& system();
};

// A clock that moves only when told; callbacks run in time order as advance() passes them.
class ManualClock : public AppClock
{
public:
    qint64 nowMs() const override { return m_now; }
    void schedule(qint64 delayMs, QObject* context, std::function<void()> callback) override;

    // Moves time forward, running every callback that falls due, those scheduled meanwhile included.
    void advance(qint64 ms);
    // Callbacks not yet run, those whose context is gone included.
    int pendingCount() const { return int(m_pending.size()); }
    // How long until the first callback whose context is still alive falls due.
    std::optional<qint64> msUntilNext() const;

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
