#include "window/VaultWorkspaceReloadGate.h"

VaultWorkspaceReloadGate::VaultWorkspaceReloadGate(QObject* parent)
    : QObject(parent)
{
}

VaultWorkspaceReloadGate::~VaultWorkspaceReloadGate()
{
    delete m_subscription.data();
}

void VaultWorkspaceReloadGate::bind(Handler handler)
{
    delete m_subscription.data();
    m_handler = std::move(handler);
    auto* subscription = new QObject(this);
    m_subscription = subscription;
    QPointer<VaultWorkspaceReloadGate> gate(this);
    m_throttle.subscribe(subscription, [gate](const BurstThrottle<int>::Batch&) {
        if (gate)
            gate->deliverBatch();
    });
}

void VaultWorkspaceReloadGate::signalReload(const std::optional<QJsonObject>& captureRow)
{
    if (captureRow)
        m_pendingCaptureRow = captureRow;
    m_throttle.submit(1);
}

void VaultWorkspaceReloadGate::deliverBatch()
{
    const std::optional<QJsonObject> row = m_pendingCaptureRow;
    m_pendingCaptureRow.reset();
    const Handler handler = m_handler;
    if (handler)
        handler(row);
}
