#pragma once

#include "platform/AppClock.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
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
    // The clock the interval is counted on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }

private:
    void schedule();
    void runPending();
    QCoro::Task<> run(CancelToken token, QString row);

    Handler m_handler;
    std::optional<QString> m_pendingRow;
    AppClock* m_clock = &AppClock::system();
    std::optional<qint64> m_lastRunAt;
    // The waiting run's wake-up is bound to it: resetting it cancels the wait.
    std::unique_ptr<QObject> m_wait;
    int m_runCount = 0;
    OwnedTask m_run;
};
