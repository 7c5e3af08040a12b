#include "activity/TaskPlanModel.h"

#include "activity/TaskPlanSSEReloadGate.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/LoopbackEventStream.h"
#include "app/EventStreamSlices.h"
#include "app/SseParser.h"
#include "app/StreamReconnectBackoff.h"
#include "design/MotionContextProvider.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringView>
#include <QTimer>

#include <algorithm>
#include <variant>

KAVO_LOGGING_CATEGORY(lcTaskPlanView, "TaskPlanView")

namespace {

// Ends a request's busy flag however the request ends, unless the model is gone or has moved
// on to another conversation (whose own flags are not this request's to touch).
struct TaskPlanBusyReset
{
    QPointer<TaskPlanModel> model;
    std::function<void(TaskPlanModel*)> reset;
    ~TaskPlanBusyReset()
    {
        if (model && reset)
            reset(model.data());
    }
};

// Whether one chat-stream line announces a change of `threadID`'s task plan.
bool isTaskPlanAnnouncement(QStringView line, const QString& threadID)
{
    if (!line.startsWith(u"data:"))
        return false;
    QStringView rest = line.mid(5);
    while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t'))
        rest = rest.mid(1);
    while (!rest.isEmpty() && (rest.back() == u' ' || rest.back() == u'\t'))
        rest.chop(1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(rest.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject event = document.object();
    const QJsonValue type = event.value(QStringLiteral("type"));
    if (!type.isString() || type.toString() != QLatin1String("task_plan_updated"))
        return false;
    const QJsonValue thread = event.value(QStringLiteral("thread_id"));
    return !thread.isString() || thread.toString().isEmpty() || thread.toString() == threadID;
}

} // namespace

QString TaskPlanModel::expandedStateKey(const QString& threadID)
{
    return QStringLiteral("kavo_task_plan_expanded_") + threadID;
}

TaskPlanModel::TaskPlanModel(BackendEndpoint* backend, const QString& threadID, TaskPlanStyle style, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_threadID(threadID)
    , m_style(style)
    , m_gate(new TaskPlanSSEReloadGate(this))
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_appeared && m_style == TaskPlanStyle::activityEmbed)
            loadPlan(true);
    });
}

TaskPlanModel::~TaskPlanModel() = default;

void TaskPlanModel::setThreadID(const QString& threadID)
{
    if (threadID == m_threadID)
        return;
    ++m_generation;
    m_threadID = threadID;
    // Requests of the previous conversation end without effect.
    m_detached.clear();
    m_plan.reset();
    m_planSubtitle.reset();
    m_planSubtitleIsWarning = false;
    m_loadError.reset();
    m_hasUnseenUpdate = false;
    m_isLoading = false;
    m_isClearing = false;
    emit stateChanged();
    if (m_appeared) {
        const quint64 generation = m_generation;
        m_appearanceTask.start([this, generation](CancelToken token) { return appearanceTask(token, generation); });
    }
}

QString TaskPlanModel::planTitle() const
{
    if (m_plan && m_plan->title && !m_plan->title->isEmpty())
        return *m_plan->title;
    return QStringLiteral("Task plan");
}

std::optional<QString> TaskPlanModel::progressSummary() const
{
    if (!m_plan || m_plan->steps.isEmpty())
        return std::nullopt;
    const auto done = std::count_if(m_plan->steps.cbegin(), m_plan->steps.cend(), [](const TaskPlanStep& step) {
        return step.effectiveStatus() == TaskPlanStepStatus::done;
    });
    return QStringLiteral("%1 of %2 done").arg(done).arg(m_plan->steps.size());
}

bool TaskPlanModel::shouldShowContent() const
{
    if (m_style == TaskPlanStyle::sidebar)
        return true;
    return m_loadError.has_value() || (m_plan && !m_plan->steps.isEmpty());
}

MotionAnimation TaskPlanModel::motionAnimation() const
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    return taskPlanMotionAnimation(motion.reduceMotion(), motion.rawPreference());
}

void TaskPlanModel::appear()
{
    m_appeared = true;
    const quint64 generation = m_generation;
    m_appearanceTask.start([this, generation](CancelToken token) { return appearanceTask(token, generation); });
}

void TaskPlanModel::disappear()
{
    m_appeared = false;
    m_appearanceTask.cancel();
    m_sseTask.cancel();
    m_gate->unbindAndReset();
}

void TaskPlanModel::loadPlan(bool animated)
{
    const quint64 generation = m_generation;
    runDetached([this, animated, generation](CancelToken token) { return loadTask(token, animated, generation); });
}

void TaskPlanModel::clearPlan()
{
    const quint64 generation = m_generation;
    runDetached([this, generation](CancelToken token) { return clearTask(token, generation); });
}

void TaskPlanModel::runDetached(std::function<QCoro::Task<>(CancelToken)> body)
{
    std::erase_if(m_detached, [](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    m_detached.push_back(std::make_unique<OwnedTask>());
    m_detached.back()->start(std::move(body));
}

void TaskPlanModel::applyResponse(const TaskPlanResponse& response, bool animated)
{
    const std::optional<TaskPlanPayload> previous = m_plan;
    m_plan = response.plan;
    const QString hint = response.staleHint.value_or(QString()).trimmed();
    const std::optional<QString> updated = taskPlanRelativeUpdatedText(response.updatedAt);
    QStringList parts;
    if (!hint.isEmpty())
        parts << hint;
    if (updated && !updated->isEmpty())
        parts << QStringLiteral("Updated ") + *updated;
    m_planSubtitle = parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.join(QStringLiteral(" \u00B7 ")));
    m_planSubtitleIsWarning = !hint.isEmpty();
    m_loadError.reset();
    if (m_style == TaskPlanStyle::activityEmbed && !m_isEmbedExpanded && previous && m_plan != previous)
        m_hasUnseenUpdate = true;
    // Announced first, so a view redrawing on stateChanged knows whether to animate.
    emit responseApplied(animated);
    emit stateChanged();
}

void TaskPlanModel::restoreExpandedState()
{
    const bool expanded = UserDefaults::standard().boolValue(expandedStateKey(m_threadID), true);
    if (expanded == m_isEmbedExpanded)
        return;
    m_isEmbedExpanded = expanded;
    emit stateChanged();
}

void TaskPlanModel::setEmbedExpanded(bool expanded)
{
    m_isEmbedExpanded = expanded;
    UserDefaults::standard().setValue(expandedStateKey(m_threadID), expanded);
    if (expanded)
        m_hasUnseenUpdate = false;
    emit stateChanged();
}

void TaskPlanModel::emptyPlanState()
{
    m_plan.reset();
    m_planSubtitle.reset();
    m_planSubtitleIsWarning = false;
    m_loadError.reset();
    emit stateChanged();
}

void TaskPlanModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit stateChanged();
}

void TaskPlanModel::setClearing(bool clearing)
{
    if (clearing == m_isClearing)
        return;
    m_isClearing = clearing;
    emit stateChanged();
}

QCoro::Task<> TaskPlanModel::appearanceTask(CancelToken token, quint64 generation)
{
    restoreExpandedState();
    const QPointer<TaskPlanModel> self = this;
    m_gate->bind([self] {
        if (self)
            self->loadPlan(true);
    });
    startSSE();
    QCoro::Task<> firstLoad = loadTask(token, false, generation);
    co_await token.task(std::move(firstLoad));
}

QCoro::Task<> TaskPlanModel::loadTask(CancelToken token, bool animated, quint64 generation)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (generation != m_generation)
        co_return;
    if (m_threadID.isEmpty() || !connection) {
        emptyPlanState();
        co_return;
    }
    const QString threadID = m_threadID;
    setLoading(true);
    TaskPlanBusyReset busy;
    busy.model = this;
    busy.reset = [generation](TaskPlanModel* model) {
        if (model->m_generation == generation)
            model->setLoading(false);
    };

    const std::optional<QUrl> path = backendURL(QStringLiteral("task_plan"), std::optional<QUrl>(connection->baseURL));
    if (!path || !path->isValid())
        co_return;
    const QUrl url = withQueryItems(*path, QueryItems{{QStringLiteral("thread_id"), threadID}});
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    int retries = 0;
    for (;;) {
        // A new request each time: the token is read again.
        BackendRequest request = makeBackendRequest(*connection, url);
        request.timeout = m_timing.loadTimeout;
        QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        // Another conversation is shown now: this reply is not its plan.
        if (generation != m_generation)
            co_return;
        if (reply.status) {
            if (*reply.status != 200) {
                m_loadError = QStringLiteral("Server error (%1)").arg(*reply.status);
                emit stateChanged();
                co_return;
            }
            const std::variant<TaskPlanResponse, QString> decoded = TaskPlanResponse::decode(reply.data.value_or(QByteArray()));
            if (const TaskPlanResponse* response = std::get_if<TaskPlanResponse>(&decoded)) {
                applyResponse(*response, animated);
                co_return;
            }
            const QString description = std::get<QString>(decoded);
            qCCritical(lcTaskPlanView, "task plan load error: %s", qUtf8Printable(Log::privateValue(description)));
            m_loadError = description;
            emit stateChanged();
            co_return;
        }
        if (!reply.sent)
            co_return;
        if (reply.transferCancelled) {
            if (retries >= 2)
                co_return;
            co_await token.sleep(m_timing.cancelRetryPause);
            ++retries;
            continue;
        }
        if (reply.timedOut && retries < 2) {
            co_await token.sleep(m_timing.timeoutRetryPause);
            ++retries;
            continue;
        }
        QString description = reply.error.value_or(QStringLiteral("The request failed."));
        if (reply.timedOut)
            description = QStringLiteral("The request timed out.");
        qCCritical(lcTaskPlanView, "task plan load error: %s", qUtf8Printable(Log::privateValue(description)));
        m_loadError = description;
        emit stateChanged();
        co_return;
    }
}

QCoro::Task<> TaskPlanModel::clearTask(CancelToken token, quint64 generation)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (generation != m_generation || m_threadID.isEmpty() || !connection)
        co_return;
    const QString threadID = m_threadID;
    setClearing(true);
    TaskPlanBusyReset busy;
    busy.model = this;
    busy.reset = [generation](TaskPlanModel* model) {
        if (model->m_generation == generation)
            model->setClearing(false);
    };

    const std::optional<QUrl> path = backendURL(QStringLiteral("task_plan"), std::optional<QUrl>(connection->baseURL));
    if (!path || !path->isValid())
        co_return;
    const QUrl url = withQueryItems(*path, QueryItems{{QStringLiteral("thread_id"), threadID}});
    BackendRequest request = makeBackendRequest(*connection, url, "DELETE");
    request.timeout = m_timing.clearTimeout;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (generation != m_generation)
        co_return;
    if (reply.isSuccess()) {
        emptyPlanState();
        co_return;
    }
    if (!reply.status && reply.sent) {
        QString description = reply.error.value_or(QStringLiteral("The request failed."));
        if (reply.timedOut)
            description = QStringLiteral("The request timed out.");
        qCCritical(lcTaskPlanView, "task plan clear error: %s", qUtf8Printable(Log::privateValue(description)));
    }
}

void TaskPlanModel::startSSE()
{
    m_sseTask.cancel();
    if (m_threadID.isEmpty() || !m_backend || !baseURLOf(m_backend))
        return;
    const BackendEndpointRef backend = m_backend;
    const QString threadID = m_threadID;
    m_sseTask.start([this, backend, threadID](CancelToken token) { return listenSSE(token, backend, threadID); });
}

QCoro::Task<> TaskPlanModel::listenSSE(CancelToken token, BackendEndpointRef backend, QString threadID)
{
    StreamReconnectBackoff earlyEnd(m_timing.earlyEndFirstPause, m_timing.earlyEndMaxPause);
    for (;;) {
        bool stayedOpen = false;
        QCoro::Task<bool> connection = readStreamOnce(token, backend, threadID, &stayedOpen);
        const bool endedNormally = co_await token.task(std::move(connection));
        if (!backend)
            co_return;
        if (!endedNormally) {
            co_await token.sleep(m_timing.streamErrorPause);
        } else if (stayedOpen) {
            earlyEnd.reset();
        } else {
            // A stream that ends as soon as it opened would otherwise reconnect in a tight loop.
            co_await token.sleep(earlyEnd.next());
        }
    }
}

QCoro::Task<bool> TaskPlanModel::readStreamOnce(CancelToken token, BackendEndpointRef backend, QString threadID,
                                                bool* stayedOpen)
{
    // Address and token are read for every connection: a restarted backend may listen elsewhere.
    const std::optional<BackendConnection> connection = connectionNow(backend.data());
    if (!backend || !connection)
        co_return false;
    const std::optional<QUrl> path = backendURL(QStringLiteral("chat/stream"), std::optional<QUrl>(connection->baseURL));
    if (!path || !path->isValid())
        co_return false;
    const QUrl url = withQueryItems(*path, QueryItems{{QStringLiteral("thread_id"), threadID}});
    const QNetworkRequest request = makeEventStreamRequest(url, endpointAuthToken(backend), connection->baseURL);

    // A long-lived stream gets its own manager, so it never holds a slot of the shared one.
    LoopbackEventStream events(request);
    QNetworkReply* reply = events.reply();
    QTimer& wake = events.wake();
    QElapsedTimer opened;
    opened.start();

    SseParser parser;
    bool statusChecked = false;
    for (;;) {
        token.throwIfCancelled();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusChecked && status.isValid()) {
            statusChecked = true;
            if (status.toInt() < 200 || status.toInt() > 299)
                co_return false;
        }
        if (statusChecked && reply->bytesAvailable() > 0) {
            readEventStreamLines(*reply, wake, parser, [&](const SseParser::Line& line) {
                if (isTaskPlanAnnouncement(line.text(), threadID))
                    m_gate->submit(QStringLiteral("task_plan_updated"));
            });
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await token.signal(&wake, &QTimer::timeout);
    }
    token.throwIfCancelled();
    if (!statusChecked || reply->error() != QNetworkReply::NoError)
        co_return false;
    *stayedOpen = opened.elapsed() >= m_timing.stableConnection.count();
    co_return true;
}

void TaskPlanModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
