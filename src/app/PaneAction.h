#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/PaneAlert.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>

class BackendEndpoint;

// One request of a pane's action, sent through the request convention.
struct PaneRequest
{
    QByteArray method = "POST";
    // Relative to the backend's base URL.
    QString path;
    // One checked path segment after `path` (an id that fails the check goes as "_invalid_id_"),
    // then `action` when not empty.
    std::optional<QString> id;
    QString action;
    // Query items, fully percent-encoded.
    QMap<QString, QString> query;
    std::optional<QJsonObject> body;
    std::chrono::milliseconds timeout = kBackendRequestTimeout;
    // Waits up to 20 s for the backend; otherwise nothing is sent (the reply's `sent` is false)
    // while the backend has no address.
    bool waitsForBackend = true;
    // Sent there instead of the backend's current base URL, with the backend's current token:
    // a flow keeps the address it started with.
    std::optional<QUrl> baseURL;
    // Carries the device owner's proof (OwnerProof::sign): the owner has just confirmed this
    // change with their password.
    bool ownerConfirmed = false;
};

// Sends `request` to `backend` through the request convention (nothing is sent without one). A
// failed exchange is logged, its error privately; users see backendFailureText for it, never the
// reply's `error`. PaneAction::send for an action's runs; this for requests outside a run.
QCoro::Task<BackendReply> sendPaneRequest(CancelToken token, BackendEndpointRef backend, PaneRequest request);

// How a run of an action ended: a result line, an alert, both or nothing.
struct PaneActionEnd
{
    // Replaces the action's result line when present.
    std::optional<QString> resultText;
    std::optional<PaneAlert> alert;

    static PaneActionEnd quiet() { return {}; }
    static PaneActionEnd result(const QString& text) { return {text, std::nullopt}; }
    static PaneActionEnd alerting(const QString& title, const QString& text, const QList<PaneAlertButton>& buttons = {});
};

// Where an action shows itself in its pane's state; each may be null (an alert then goes
// unshown) and must outlive the action.
struct PaneActionFields
{
    bool* busy = nullptr;
    QString* resultText = nullptr;
    PaneAlert* alert = nullptr;
};

// One action of a pane (a button and what it sends): busy while a run is under way, ending in a
// result line or an alert, cancelled when its owner goes. A second run while one is under way is
// refused unless the action overlaps. GUI thread only.
//
//     m_rotate = new PaneAction({&m_state.rotating, nullptr, &m_state.alert}, backendSource, this);
//     m_rotate->run([this](CancelToken token) -> QCoro::Task<PaneActionEnd> {
//         QCoro::Task<BackendReply> sending = m_rotate->send(token, PaneRequest{"POST", "preferences/x/rotate"});
//         const BackendReply reply = co_await token.task(std::move(sending));
//         if (!reply.isSuccess())
//             co_return PaneActionEnd::alerting(tr("Could not rotate"), backendFailureText(reply));
//         co_return PaneActionEnd::quiet();
//     });
class PaneAction : public QObject
{
    Q_OBJECT
public:
    enum class Overlap { Refused, Allowed };
    // The endpoint requests go to, read at each send (null: nothing is sent).
    using BackendSource = std::function<BackendEndpoint*()>;
    using Body = std::function<QCoro::Task<PaneActionEnd>(CancelToken token)>;

    PaneAction(PaneActionFields fields, BackendSource backend, QObject* parent = nullptr, Overlap overlap = Overlap::Refused);
    // A body of `steps` that show their own outcome: it ends quietly.
    static Body quietly(std::function<QCoro::Task<>(CancelToken token)> steps);
    ~PaneAction() override;

    bool isBusy() const { return m_running > 0; }
    QString resultText() const { return m_resultText; }

    // Starts a run of `body`, busy until it ends; then shows what it returned. False (and nothing
    // runs) while a run is under way and the action does not overlap.
    bool run(Body body);
    // Cancels the runs under way and starts `body` in their place; busy until it ends.
    void restart(Body body);
    // Ends every run and step at its next await, without a result, an alert or finished(); a step
    // that ends so ends the run it is in.
    void cancel();

    // Sends one request for a run to the action's backend (sendPaneRequest).
    QCoro::Task<BackendReply> send(CancelToken token, PaneRequest request);

    // Runs `step` inside a run under way (of this action or another), which awaits it: busy while
    // it runs, never refused. The step ends with the caller's run, and with this action (cancel()
    // or its going, which then ends the caller's run too). A step that returns a PaneActionEnd
    // shows it as a run's end does, without finished(); the caller gets what the step returns.
    //
    //     QCoro::Task<> loading = m_server.during(token, [this](CancelToken token) { return load(token); });
    //     co_await token.task(std::move(loading));
    template<typename Step>
    std::invoke_result_t<Step&, CancelToken> during(CancelToken token, Step step);

signals:
    void busyChanged(bool busy);
    // A run has ended (not when cancelled), its result and alert shown.
    void finished();

private:
    class StepScope;

    void setRunning(int running);
    void start(Body body);
    void end(const PaneActionEnd& outcome);

    PaneActionFields m_fields;
    BackendSource m_backend;
    Overlap m_overlap;
    int m_running = 0;
    QString m_resultText;
    // Cancelled (and replaced) by cancel() and on going: ends the steps under way.
    CancelToken m_steps;
    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_runs;
};

// A step's share of its action's busy state and the token it runs on, cancelled with the caller's
// token and with the action's steps. A step may unwind after its action is gone.
class PaneAction::StepScope
{
public:
    StepScope(PaneAction* action, const CancelToken& caller);
    ~StepScope();
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

    const CancelToken& token() const { return m_token; }

private:
    QPointer<PaneAction> m_action;
    CancelToken m_token;
    CancelToken m_caller;
    CancelToken m_actionSteps;
    CancelToken::HookId m_callerHook = 0;
    CancelToken::HookId m_actionHook = 0;
};

template<typename Step>
std::invoke_result_t<Step&, CancelToken> PaneAction::during(CancelToken token, Step step)
{
    using Value = typename std::invoke_result_t<Step&, CancelToken>::value_type;
    token.throwIfCancelled();
    const StepScope scope(this, token);
    std::invoke_result_t<Step&, CancelToken> running = step(scope.token());
    if constexpr (std::is_void_v<Value>) {
        co_await scope.token().task(std::move(running));
    } else {
        Value value = co_await scope.token().task(std::move(running));
        // Past the await the action is still there: its going cancels the step's token.
        if constexpr (std::is_same_v<Value, PaneActionEnd>)
            end(value);
        co_return value;
    }
}
