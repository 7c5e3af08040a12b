#include "kanban/KanbanRetryCountdown.h"

#include "kanban/KanbanTask.h"
#include "kanban/KanbanViewModel.h"
#include "platform/AppClock.h"

#include <QDateTime>

namespace {

constexpr qint64 kRetryCountdownStepMs = 1000;

} // namespace

KanbanRetryCountdown::KanbanRetryCountdown(KanbanViewModel* model)
    : QObject(model), m_model(model), m_clock(&AppClock::system())
{
    connect(model, &KanbanViewModel::tasksChanged, this, &KanbanRetryCountdown::scheduleIfWaiting);
}

void KanbanRetryCountdown::setClock(AppClock& clock)
{
    m_clock = &clock;
    m_scheduled = false;
    scheduleIfWaiting();
}

void KanbanRetryCountdown::scheduleIfWaiting()
{
    if (m_scheduled)
        return;
    const QDateTime now = m_model->now();
    for (const KanbanTask& task : m_model->tasks()) {
        if (task.isWaitingForRetry(now)) {
            m_scheduled = true;
            AppClock* clock = m_clock;
            m_clock->schedule(kRetryCountdownStepMs, this, [this, clock] {
                // A beat of a clock replaced since is not this countdown's any more.
                if (clock == m_clock)
                    beat();
            });
            return;
        }
    }
}

void KanbanRetryCountdown::beat()
{
    m_scheduled = false;
    emit ticked();
    scheduleIfWaiting();
}
