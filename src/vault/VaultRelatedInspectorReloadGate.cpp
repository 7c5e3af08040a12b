#include "vault/VaultRelatedInspectorReloadGate.h"

#include <algorithm>

VaultRelatedInspectorReloadGate::VaultRelatedInspectorReloadGate(QObject* parent) : QObject(parent)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &VaultRelatedInspectorReloadGate::runPending);
}

void VaultRelatedInspectorReloadGate::requestReload(const QString& row)
{
    m_pendingRow = row;
    schedule();
}

void VaultRelatedInspectorReloadGate::dropPendingRow()
{
    m_pendingRow.reset();
    m_wait.stop();
}

void VaultRelatedInspectorReloadGate::resetThrottle()
{
    m_sinceLastRun.invalidate();
    if (m_wait.isActive())
        schedule();
}

void VaultRelatedInspectorReloadGate::schedule()
{
    // A running reload picks the row up when it ends.
    if (!m_pendingRow || m_run.isRunning())
        return;
    const qint64 elapsed = m_sinceLastRun.isValid() ? m_sinceLastRun.elapsed() : kThrottleMs;
    // Even without waiting, requests of the same turn of the event loop become one reload.
    m_wait.start(int(std::max<qint64>(0, kThrottleMs - elapsed)));
}

void VaultRelatedInspectorReloadGate::runPending()
{
    if (!m_pendingRow || !m_handler || m_run.isRunning())
        return;
    const QString row = *std::exchange(m_pendingRow, std::nullopt);
    m_sinceLastRun.start();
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
