#include "app/FailedWrites.h"

#include "app/PendingWrites.h"
#include "platform/AppClock.h"

FailedWrites::FailedWrites()
    : m_clock(&AppClock::system())
{
    // Queued: a writer rings as its write ends, before it has settled what it says of it.
    connect(PendingWrites::shared().bell(), &PendingWritesDoneBell::rung, this, &FailedWrites::refresh, Qt::QueuedConnection);
    refresh();
}

FailedWrites& FailedWrites::shared()
{
    static FailedWrites watch;
    return watch;
}

QString FailedWrites::title() const
{
    if (m_things.isEmpty())
        return {};
    return tr("Not saved yet: %1.").arg(PendingWrites::listed(m_things));
}

void FailedWrites::refresh()
{
    const QStringList things = PendingWrites::shared().failing();
    if (!things.isEmpty())
        scheduleRetry();
    if (things == m_things)
        return;
    m_things = things;
    emit changed();
}

void FailedWrites::setClock(AppClock& clock)
{
    m_clock = &clock;
    // A retry due on the clock left behind is due on this one.
    m_retryDue = false;
    ++m_retryGeneration;
    if (!m_things.isEmpty())
        scheduleRetry();
}

void FailedWrites::scheduleRetry()
{
    if (m_retryDue)
        return;
    m_retryDue = true;
    const quint64 generation = ++m_retryGeneration;
    m_clock->schedule(kRetry.count(), this, [this, generation] {
        if (generation != m_retryGeneration)
            return;
        m_retryDue = false;
        PendingWrites::shared().retryFailed();
        // A writer that tries again says nothing until that write ends; one that could not
        // start it is looked at now.
        refresh();
    });
}
