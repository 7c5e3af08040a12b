#include "activity/TaskPlanSSEReloadGate.h"

#include <QTimer>

TaskPlanSSEReloadGate::TaskPlanSSEReloadGate(QObject* parent)
    : QObject(parent)
{
}

TaskPlanSSEReloadGate::~TaskPlanSSEReloadGate() = default;

void TaskPlanSSEReloadGate::bind(std::function<void()> onReload)
{
    m_subscription = std::make_unique<QObject>();
    QObject* context = m_subscription.get();
    m_throttle.subscribe(context, [context, onReload = std::move(onReload)](const QList<QString>&) {
        // Each batch starts its reload as a step of its own, never inside the throttle's flush.
        QTimer::singleShot(0, context, onReload);
    });
}

void TaskPlanSSEReloadGate::unbindAndReset()
{
    m_subscription.reset();
    m_throttle.reset();
}
