#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class AppState;
class BackendEndpoint;
class BootProgressModel;

// One run of the local model server's start-up watch: reads whether the server is used, then
// follows its status until it runs, fails, the boot finishes or the polls run out, reporting
// to the boot progress and, when it stalls, to the state hub. Runs may overlap; the last write
// wins. Ends by itself; `finished` is emitted once.
class MLXStartupWatch : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds preferencesTimeout{30000};
        std::chrono::milliseconds statusTimeout{8000};
        std::chrono::milliseconds pause{1000};
        int maxPolls = 45;
    };
    static Timing timing();
    // Tests shorten the pauses; nothing restores the standard timing.
    static void setTimingForTesting(std::optional<Timing> timing);

    // The start-up run ends once the boot has finished; a retry the user asked for keeps
    // following the server after the boot (`followAfterBoot`).
    MLXStartupWatch(BackendEndpoint* backend, AppState* appState, BootProgressModel* bootProgress,
                    QObject* parent = nullptr, bool followAfterBoot = false);

    void start();
    bool isFinished() const { return m_finished; }
    // The status requests this run has sent.
    int statusRequests() const { return m_statusRequests; }

signals:
    void finished();

private:
    QCoro::Task<> run(CancelToken token);
    QCoro::Task<> follow(CancelToken token);
    void endSilently();
    void markFinished();

    BackendEndpointRef m_backend;
    QPointer<AppState> m_appState;
    QPointer<BootProgressModel> m_bootProgress;
    bool m_followAfterBoot = false;
    bool m_finished = false;
    int m_statusRequests = 0;
    OwnedTask m_task;
};
