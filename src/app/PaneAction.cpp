#include "app/PaneAction.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendURL.h"
#include "app/OwnerProof.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <utility>

KAVO_LOGGING_CATEGORY(lcPaneAction, "PaneAction")

PaneActionEnd PaneActionEnd::alerting(const QString& title, const QString& text, const QList<PaneAlertButton>& buttons)
{
    PaneAlert alert;
    alert.show(title, text, buttons);
    return PaneActionEnd{std::nullopt, alert};
}

PaneAction::PaneAction(PaneActionFields fields, BackendSource backend, QObject* parent, Overlap overlap)
    : QObject(parent), m_fields(fields), m_backend(std::move(backend)), m_overlap(overlap)
{
}

PaneAction::~PaneAction()
{
    m_steps.cancel();
}

PaneAction::StepScope::StepScope(PaneAction* action, const CancelToken& caller)
    : m_action(action), m_caller(caller), m_actionSteps(action->m_steps)
{
    const CancelToken token = m_token;
    m_callerHook = m_caller.onCancel([token] { token.cancel(); });
    m_actionHook = m_actionSteps.onCancel([token] { token.cancel(); });
    action->setRunning(action->m_running + 1);
}

PaneAction::StepScope::~StepScope()
{
    m_caller.removeHook(m_callerHook);
    m_actionSteps.removeHook(m_actionHook);
    if (m_action)
        m_action->setRunning(m_action->m_running - 1);
}

PaneAction::Body PaneAction::quietly(std::function<QCoro::Task<>(CancelToken token)> steps)
{
    return [steps = std::move(steps)](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<> running = steps(token);
        co_await token.task(std::move(running));
        co_return PaneActionEnd::quiet();
    };
}

void PaneAction::setRunning(int running)
{
    const bool wasBusy = isBusy();
    m_running = running;
    if (m_fields.busy)
        *m_fields.busy = isBusy();
    if (wasBusy != isBusy())
        emit busyChanged(isBusy());
}

void PaneAction::end(const PaneActionEnd& outcome)
{
    if (outcome.resultText) {
        m_resultText = *outcome.resultText;
        if (m_fields.resultText)
            *m_fields.resultText = m_resultText;
    }
    if (outcome.alert && m_fields.alert)
        *m_fields.alert = *outcome.alert;
}

bool PaneAction::run(Body body)
{
    if (isBusy() && m_overlap == Overlap::Refused)
        return false;
    start(std::move(body));
    return true;
}

void PaneAction::restart(Body body)
{
    cancel();
    start(std::move(body));
}

void PaneAction::start(Body body)
{
    m_runs.remove_if([](const std::unique_ptr<OwnedTask>& run) { return !run->isRunning(); });
    OwnedTask& task = *m_runs.emplace_back(std::make_unique<OwnedTask>());
    setRunning(m_running + 1);
    task.start([this, body = std::move(body)](CancelToken token) -> QCoro::Task<> {
        // A cancelled run unwinds from the event loop, maybe after the action is gone.
        struct PaneRunCounter
        {
            QPointer<PaneAction> action;
            bool counted = true;
            ~PaneRunCounter()
            {
                if (action && counted)
                    action->setRunning(action->m_running - 1);
            }
        } counter{this};
        QCoro::Task<PaneActionEnd> running = body(token);
        const PaneActionEnd outcome = co_await token.task(std::move(running));
        end(outcome);
        counter.counted = false;
        setRunning(m_running - 1);
        emit finished();
    });
}

void PaneAction::cancel()
{
    for (const std::unique_ptr<OwnedTask>& run : m_runs)
        run->cancel();
    m_steps.cancel();
    m_steps = CancelToken();
}

QCoro::Task<BackendReply> PaneAction::send(CancelToken token, PaneRequest request)
{
    const BackendEndpointRef backend = m_backend ? m_backend() : nullptr;
    QCoro::Task<BackendReply> sending = sendPaneRequest(token, backend, std::move(request));
    BackendReply reply = co_await token.task(std::move(sending));
    co_return reply;
}

QCoro::Task<BackendReply> sendPaneRequest(CancelToken token, BackendEndpointRef backend, PaneRequest request)
{
    std::optional<BackendConnection> connection;
    if (request.waitsForBackend) {
        QCoro::Task<std::optional<BackendConnection>> waiting = waitForBackendReady(token, backend);
        connection = co_await token.task(std::move(waiting));
    } else {
        connection = connectionNow(backend);
    }
    if (!connection)
        co_return BackendReply{};
    if (request.baseURL)
        connection->baseURL = *request.baseURL;
    std::optional<QUrl> url;
    if (request.id) {
        url = backendURLForID(request.path, *request.id, connection->baseURL);
        if (url && !request.action.isEmpty())
            url = appendingPathSegment(*url, request.action);
    } else {
        url = backendURL(request.path, connection->baseURL);
    }
    if (!url)
        co_return BackendReply{};
    if (!request.query.isEmpty())
        url = withQueryItems(*url, makeQueryItems(request.query));
    BackendRequest sending = makeBackendRequest(*connection, *url, request.method);
    sending.timeout = request.timeout;
    if (request.body)
        sending.jsonBody = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
    if (request.ownerConfirmed)
        OwnerProof::sign(sending);
    QCoro::Task<BackendReply> exchange = sendBackendRequest(token, sharedLoopbackSession(), std::move(sending));
    BackendReply reply = co_await token.task(std::move(exchange));
    if (reply.sent && !reply.status)
        qCInfo(lcPaneAction).noquote() << request.method << request.path << "failed:"
                                          << (reply.timedOut ? QStringLiteral("timed out") : Log::privateValue(reply.error.value_or(QString())));
    co_return reply;
}
