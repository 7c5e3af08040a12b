#pragma once

#include "app/BackendEndpointRef.h"
#include "window/DataCommandFrame.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class BackendEndpoint;
class PythonBackend;

// Decides when to ask the backend for an idle tick: every 30 s it checks that the user has left
// the application alone in front long enough and that nothing else is going on, then asks for a
// tick of the open conversation. A failed request holds further ones back for a minute. The
// owner installs the closures, starts it once the backend is ready and moves
// `lastUserActivityDate` on user activity. GUI thread only.
class IdleTickManager : public QObject
{
    Q_OBJECT
public:
    explicit IdleTickManager(QObject* parent = nullptr);

    BackendEndpointRef backend;
    double pollIntervalSeconds = 30;
    double idleMinutes = 5;
    bool enabled = true;
    bool agentPlaneEnabled = true;
    double cooldownAfterFailureSeconds = 60;
    std::optional<QDateTime> lastFailureDate;
    QDateTime lastUserActivityDate;

    std::function<bool()> isAgentRunning;
    std::function<bool()> isVoiceActive;
    std::function<bool()> hasNonEmptyDraft;
    std::function<bool()> hasPendingAttachments;
    std::function<bool()> isModalPresented;
    std::function<bool()> isOnboardingActive;
    std::function<bool()> currentThreadHasMessages;
    std::function<QString()> currentThreadID;

    // Whether the application is in front; the application's state unless replaced (tests).
    std::function<bool()> isApplicationActive;
    // The clock (tests replace it).
    std::function<QDateTime()> now;

    // Keeps `backend`, restarts the idle clock, fetches the status and (re)starts the timer.
    void startIdleTicks(PythonBackend* supervisor);
    void startIdleTicks(BackendEndpoint* endpoint);
    // What the owner does when it goes away: the timer stops.
    void stopTimer();
    bool isTimerActive() const { return m_timer.isActive(); }

    QCoro::Task<> refreshStatus(CancelToken token);
    bool shouldFire() const;
    QCoro::Task<> maybeFireIdleTick(CancelToken token);

private:
    void fireTimer();

    QTimer m_timer;
    DataCommandTasks m_tasks;
};
