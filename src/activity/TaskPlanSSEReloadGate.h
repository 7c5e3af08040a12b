#pragma once

#include "app/BurstThrottle.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Coalesces "task_plan_updated" announcements: those within 50 ms of the first one after a quiet
// spell (at most 256 at a time) become one batch, and each batch runs the bound reload once.
class TaskPlanSSEReloadGate : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds window{50};
    static constexpr int maxPerWindow = 256;

    explicit TaskPlanSSEReloadGate(QObject* parent = nullptr);
    ~TaskPlanSSEReloadGate() override;

    // Replaces the current subscription: every later batch calls `onReload` once.
    void bind(std::function<void()> onReload);
    // Ends the subscription and discards what is pending without delivering it.
    void unbindAndReset();
    bool isBound() const { return m_subscription != nullptr; }

    void submit(const QString& eventName) { m_throttle.submit(eventName); }

private:
    BurstThrottle<QString> m_throttle{window, maxPerWindow, BurstOverflowPolicy::flushOnFull};
    // The subscription lives as long as this context object.
    std::unique_ptr<QObject> m_subscription;
};
