#include "window/TrackedTaskSlot.h"

#include <algorithm>

QCoro::Task<> TrackedTaskSlot::waitFor(CancelToken token, quint64 run)
{
    while (m_endedRuns < run)
        co_await token.signal(this, &TrackedTaskSlot::runEnded);
}

void TrackedTaskSlot::markEnded(quint64 run)
{
    m_endedRuns = std::max(m_endedRuns, run);
    emit runEnded();
}
