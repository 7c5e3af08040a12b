#pragma once

#include "app/BurstThrottle.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// Folds bursts of "notes changed" signals into one vault reload: every signal submits to a
// 50 ms throttle, and each delivered batch hands the newest capture row that came with a signal
// (if any) to the handler, once.
class VaultWorkspaceReloadGate : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const std::optional<QJsonObject>& captureRow)>;

    explicit VaultWorkspaceReloadGate(QObject* parent = nullptr);
    ~VaultWorkspaceReloadGate() override;

    // Replaces the subscription: later batches go to `handler` only.
    void bind(Handler handler);
    // One signal; a row replaces the stored one, none leaves it.
    void signalReload(const std::optional<QJsonObject>& captureRow);
    void deliverBatch();

    const std::optional<QJsonObject>& pendingCaptureRow() const { return m_pendingCaptureRow; }
    BurstThrottle<int>& throttle() { return m_throttle; }

private:
    BurstThrottle<int> m_throttle{std::chrono::milliseconds(50), 256, BurstOverflowPolicy::flushOnFull};
    QPointer<QObject> m_subscription; // deleting it ends the subscription
    Handler m_handler;
    std::optional<QJsonObject> m_pendingCaptureRow;
};
