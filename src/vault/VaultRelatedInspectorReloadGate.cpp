#include "vault/VaultRelatedInspectorReloadGate.h"

#include <QTimer>

#include <algorithm>

VaultRelatedInspectorReloadGate::VaultRelatedInspectorReloadGate(QObject* parent) : QObject(parent) {}

void VaultRelatedInspectorReloadGate::requestReload(const QString& row)
{
    m_pendingRow = row;
    schedule();
}

void VaultRelatedInspectorReloadGate::dropPendingRow()
{
    m_pendingRow.reset();
    m_wait.reset();
}

void VaultRelatedInspectorReloadGate::resetThrottle()
{
    m_lastRunAt.reset();
    if (m_wait)
        schedule();
}

void VaultRelatedInspectorReloadGate::schedule()
{
    // A running reload picks the row up when it ends.
    if (!m_pendingRow || m_run.isRunning())
        return;
    const qint64 elapsed = m_lastRunAt ? m_clock->nowMs() - *m_lastRunAt : kThrottleMs;
    // Even without waiting, requests of the same turn of the event loop become one reload.
    m_wait = std::make_unique<QObject>();
    m_clock->schedule(std::max<qint64>(0, kThrottleMs - elapsed), m_wait.get(), [this] {
        m_wait.release()->deleteLater();
        runPending();
    });
}

void VaultRelatedInspectorReloadGate::runPending()
{
    if (!m_pendingRow || !m_handler || m_run.isRunning())
        return;
    const QString row = *std::exchange(m_pendingRow, std::nullopt);
    m_lastRunAt = m_clock->nowMs();
    ++m_runCount;
    m_run.start([this, row](CancelToken token) { return run(token, row); });
}

QCoro::Task<> VaultRelatedInspectorReloadGate::run(CancelToken token, QString row)
{
    QCoro::Task<> reload = m_handler(token, row);
    co_await token.task(std::move(reload));
    // The run counts as finished only after this body returns: look again on the next turn.
    QTimer::singleShot(0, this, &VaultRelatedInspectorReloadGate::schedule);
}
