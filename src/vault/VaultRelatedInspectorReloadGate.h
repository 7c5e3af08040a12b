#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// Coalesces reloads of the related-notes inspector. Requests made while a reload runs, or
// within the throttle interval of the last one, leave one pending row (the newest note id);
// the handler runs for it once the running reload ends and the interval has passed.
class VaultRelatedInspectorReloadGate : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<>(CancelToken, QString)>;

    static constexpr int kThrottleMs = 1200;

    explicit VaultRelatedInspectorReloadGate(QObject* parent = nullptr);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool hasHandler() const { return bool(m_handler); }

    void requestReload(const QString& row);
    const std::optional<QString>& pendingRow() const { return m_pendingRow; }
    bool isRunning() const { return m_run.isRunning(); }
    // Forgets the waiting row; a reload already running goes on.
    void dropPendingRow();
    // The next request runs without waiting for the interval.
    void resetThrottle();
    int runCount() const { return m_runCount; }

private:
    void schedule();
    void runPending();
    QCoro::Task<> run(CancelToken token, QString row);

    Handler m_handler;
    std::optional<QString> m_pendingRow;
    QElapsedTimer m_sinceLastRun;
    QTimer m_wait;
    int m_runCount = 0;
    OwnedTask m_run;
};
