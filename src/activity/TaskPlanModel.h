#pragma once

#include "activity/TaskPlanRecords.h"
#include "app/BackendEndpointRef.h"
#include "design/MotionAnimation.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class BackendEndpoint;
class TaskPlanSSEReloadGate;

// How a task plan is presented: a sidebar panel, or a compact block in the session card.
enum class TaskPlanStyle { sidebar, activityEmbed };

// The state and requests behind TaskPlanView: loads and clears the plan of one conversation,
// keeps a chat-stream connection of its own while shown and reloads on "task_plan_updated".
// Requests read the backend's address and token when they start and never wait for it.
// A change of conversation empties the plan, and replies for another conversation are
// dropped, so what is shown (and what "Clear plan" deletes) is always this conversation's.
class TaskPlanModel : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds loadTimeout{90000};
        std::chrono::milliseconds clearTimeout{30000};
        std::chrono::milliseconds timeoutRetryPause{1000};
        std::chrono::milliseconds cancelRetryPause{250};
        // Pause after a failed connection or an error status of the live stream.
        std::chrono::milliseconds streamErrorPause{5000};
        // Pauses after a live stream that ended early: the first, doubling up to the limit.
        std::chrono::milliseconds earlyEndFirstPause{1000};
        std::chrono::milliseconds earlyEndMaxPause{30000};
        // A stream that stayed open this long reconnects at once when it ends normally.
        std::chrono::milliseconds stableConnection{10000};
    };

    static QString expandedStateKey(const QString& threadID);

    TaskPlanModel(BackendEndpoint* backend, const QString& threadID, TaskPlanStyle style, QObject* parent = nullptr);
    ~TaskPlanModel() override;

    void setTiming(const Timing& timing) { m_timing = timing; }
    void setBackend(BackendEndpoint* backend);

    QString threadID() const { return m_threadID; }
    // Another conversation: the plan empties, and while shown the listener and first load restart.
    void setThreadID(const QString& threadID);
    TaskPlanStyle style() const { return m_style; }

    const std::optional<TaskPlanPayload>& plan() const { return m_plan; }
    const std::optional<QString>& planSubtitle() const { return m_planSubtitle; }
    bool planSubtitleIsWarning() const { return m_planSubtitleIsWarning; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool hasUnseenUpdate() const { return m_hasUnseenUpdate; }
    bool isLoading() const { return m_isLoading; }
    bool isClearing() const { return m_isClearing; }
    bool isEmbedExpanded() const { return m_isEmbedExpanded; }

    // "Task plan", or the plan's own non-empty title.
    QString planTitle() const;
    // "d of n done"; nothing without a plan or steps.
    std::optional<QString> progressSummary() const;
    // Always in the sidebar; in the embed only with a failure text or a plan with steps.
    bool shouldShowContent() const;
    MotionAnimation motionAnimation() const;

    // The view came on screen: restores the expansion, binds the reload gate, starts the live
    // listener and runs the first load. Runs again for every change of conversation.
    void appear();
    // The view went away: the listener and first load stop, pending announcements are dropped.
    void disappear();
    bool isAppeared() const { return m_appeared; }
    bool isListening() const { return m_sseTask.isRunning(); }

    // Each starts a task of its own; loads may overlap, the last to end wins.
    void loadPlan(bool animated);
    void clearPlan();
    void applyResponse(const TaskPlanResponse& response, bool animated = false);

    void restoreExpandedState();
    void setEmbedExpanded(bool expanded);

    TaskPlanSSEReloadGate* reloadGate() const { return m_gate; }

signals:
    // Any of the state above changed.
    void stateChanged();
    // A loaded reply is being applied (stateChanged follows); `animated` for the live reload
    // and activation.
    void responseApplied(bool animated);

private:
    QCoro::Task<> loadTask(CancelToken token, bool animated, quint64 generation);
    QCoro::Task<> clearTask(CancelToken token, quint64 generation);
    QCoro::Task<> appearanceTask(CancelToken token, quint64 generation);
    QCoro::Task<> listenSSE(CancelToken token, BackendEndpointRef backend, QString threadID);
    // One connection to the chat stream: true when it ended normally, false on an error or status.
    QCoro::Task<bool> readStreamOnce(CancelToken token, BackendEndpointRef backend, QString threadID,
                                     bool* stayedOpen);
    void startSSE();
    void runDetached(std::function<QCoro::Task<>(CancelToken)> body);
    void emptyPlanState();
    void setLoading(bool loading);
    void setClearing(bool clearing);

    BackendEndpointRef m_backend;
    QString m_threadID;
    TaskPlanStyle m_style;
    Timing m_timing;
    std::optional<TaskPlanPayload> m_plan;
    std::optional<QString> m_planSubtitle;
    bool m_planSubtitleIsWarning = false;
    std::optional<QString> m_loadError;
    bool m_hasUnseenUpdate = false;
    bool m_isLoading = false;
    bool m_isClearing = false;
    bool m_isEmbedExpanded = true;
    bool m_appeared = false;
    // Counts changes of conversation: a request of an older one writes nothing.
    quint64 m_generation = 0;
    TaskPlanSSEReloadGate* m_gate = nullptr;
    std::vector<std::unique_ptr<OwnedTask>> m_detached;
    OwnedTask m_appearanceTask;
    OwnedTask m_sseTask;
};
