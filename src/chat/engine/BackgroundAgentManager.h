#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;
class PythonBackend;
class QTimer;

// Mirrors the background agent's state (running, stopped or unknown), polls it every minute
// once started, and sends the user's control actions (install, uninstall, start, stop, restart).
class BackgroundAgentManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString statusRawValue READ statusRawValue NOTIFY statusChanged)
public:
    enum class AgentStatus { running, stopped, unknown };
    static QString rawValue(AgentStatus status);
    // Only the exact words "running", "stopped" and "unknown".
    static std::optional<AgentStatus> agentStatusFromRawValue(const QString& raw);

    static constexpr std::chrono::milliseconds kPollInterval{60000};
    static constexpr std::chrono::milliseconds kActionFollowUpPause{500};
    static constexpr int kActionFollowUpRefreshes = 6;

    explicit BackgroundAgentManager(QObject* parent = nullptr);
    ~BackgroundAgentManager() override;

    AgentStatus status() const { return m_status; }
    QString statusRawValue() const { return rawValue(m_status); }

    BackendEndpoint* backend() const;
    // Remembers the supervisor (weakly) without refreshing or polling.
    void setBackend(BackendEndpoint* backend);
    void setBackend(PythonBackend* backend);
    // The clock the pauses between an action's refreshes wait on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }

    // Remembers the supervisor, refreshes once and polls every minute. However often it is
    // called (once per main window), there is one poll timer.
    void start(BackendEndpoint* backend);
    void start(PythonBackend* backend);
    bool isPolling() const { return m_pollTimer != nullptr; }

    // Asks the backend for the agent's status; a newer refresh supersedes a running one.
    void refresh();
    // Sends one control action, then follows the status: six refreshes half a second apart.
    void performAction(const QString& action);

    // The status a reply stands for: any failure or a non-blank "error" is unknown.
    static AgentStatus statusFromReply(const BackendReply& reply);

signals:
    void statusChanged();
    // A refresh completed (also when the status stayed the same).
    void refreshed();

private:
    QCoro::Task<> refreshOnce(CancelToken token);
    void setStatus(AgentStatus status);

    AgentStatus m_status = AgentStatus::unknown;
    BackendEndpointRef m_backend;
    QTimer* m_pollTimer = nullptr;
    AppClock* m_clock = &AppClock::system();
    quint64 m_refreshGeneration = 0;

    std::list<std::unique_ptr<OwnedTask>> m_actionTasks;
    OwnedTask m_refreshTask;
};
