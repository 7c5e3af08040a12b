#pragma once

#include "platform/AppClock.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

enum class BurstOverflowPolicy { dropOldest, flushOnFull };

// Collects submitted items and hands them to subscribers in batches: a batch goes out one
// window after its first item, and never holds more than maxPerWindow items. All state lives
// on the thread of the throttle's own context object (where it was created); submit and
// reset may be called from any thread. Every user takes 50 ms, 256 items and flushOnFull.
// The windows run on the application's clock unless given another (tests step a ManualClock).
template<typename T>
class BurstThrottle
{
public:
    using OverflowPolicy = BurstOverflowPolicy;
    using Batch = QList<T>;
    using Subscriber = std::function<void(const Batch&)>;

    BurstThrottle(std::chrono::milliseconds window, int maxPerWindow, OverflowPolicy policy,
                  AppClock& clock = AppClock::system())
        : m_window(window)
        , m_maxPerWindow(qMax(1, maxPerWindow))
        , m_policy(policy)
        , m_clock(clock)
        , m_queue(std::make_unique<QObject>())
    {
    }
    ~BurstThrottle() = default; // queued work and timers die with m_queue; pending items are dropped
    BurstThrottle(const BurstThrottle&) = delete;
    BurstThrottle& operator=(const BurstThrottle&) = delete;

    std::chrono::milliseconds window() const { return m_window; }
    int maxPerWindow() const { return m_maxPerWindow; }
    OverflowPolicy policy() const { return m_policy; }

    // Batches go to `handler` while `context` exists, in flush order, on the throttle's thread.
    void subscribe(const QObject* context, Subscriber handler)
    {
        m_subscribers.push_back({QPointer<const QObject>(context), std::move(handler)});
    }

    void submit(T item)
    {
        QMetaObject::invokeMethod(m_queue.get(), [this, item = std::move(item)]() mutable { enqueuePending(std::move(item)); },
                                  Qt::QueuedConnection);
    }

    // Discards what is pending without delivering it.
    void reset()
    {
        QMetaObject::invokeMethod(m_queue.get(), [this] {
            Batch().swap(m_pending);
            m_dispatched = false;
            m_droppedSinceLastFlush = 0;
            m_overflowFlushesSinceLastFlush = 0;
        }, Qt::QueuedConnection);
    }

    int droppedSinceLastFlush() const { return readOnQueue([this] { return m_droppedSinceLastFlush; }); }
    int overflowFlushesSinceLastFlush() const { return readOnQueue([this] { return m_overflowFlushesSinceLastFlush; }); }

private:
    struct Subscription
    {
        QPointer<const QObject> context;
        Subscriber handler;
    };

    void enqueuePending(T item)
    {
        if (m_pending.size() >= m_maxPerWindow) {
            if (m_policy == OverflowPolicy::flushOnFull) {
                flushNow();
                ++m_overflowFlushesSinceLastFlush;
            } else {
                m_pending.removeFirst();
                ++m_droppedSinceLastFlush;
            }
        }
        m_pending.append(std::move(item));
        scheduleFlush();
    }

    void scheduleFlush()
    {
        if (m_dispatched)
            return;
        m_dispatched = true;
        // Never cancelled: an early overflow flush leaves it to flush whatever is pending then.
        m_clock.schedule(m_window.count(), m_queue.get(), [this] { flushNow(); });
    }

    void flushNow()
    {
        Batch batch;
        batch.swap(m_pending);
        m_pending.reserve(batch.capacity());
        m_dispatched = false;
        m_droppedSinceLastFlush = 0;
        m_overflowFlushesSinceLastFlush = 0;
        if (batch.isEmpty())
            return;
        // A subscriber may subscribe again while being called; deliver to those present now.
        const std::vector<Subscription> subscribers = m_subscribers;
        for (const Subscription& subscription : subscribers) {
            if (subscription.context)
                subscription.handler(batch);
        }
        std::erase_if(m_subscribers, [](const Subscription& s) { return s.context.isNull(); });
    }

    template<typename Read>
    int readOnQueue(Read read) const
    {
        if (QThread::currentThread() == m_queue->thread())
            return read();
        int value = 0;
        QMetaObject::invokeMethod(m_queue.get(), [&] { value = read(); }, Qt::BlockingQueuedConnection);
        return value;
    }

    const std::chrono::milliseconds m_window;
    const int m_maxPerWindow;
    const OverflowPolicy m_policy;
    AppClock& m_clock;
    std::vector<Subscription> m_subscribers;
    Batch m_pending;
    bool m_dispatched = false;
    int m_droppedSinceLastFlush = 0;
    int m_overflowFlushesSinceLastFlush = 0;
    // Declared last: destroyed first, taking queued submissions and timers with it.
    std::unique_ptr<QObject> m_queue;
};
