#include "chat/engine/BackgroundAgentManager.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"

#include <QJsonObject>
#include <QTimer>

QString BackgroundAgentManager::rawValue(AgentStatus status)
{
    switch (status) {
    case AgentStatus::running:
        return QStringLiteral("running");
    case AgentStatus::stopped:
        return QStringLiteral("stopped");
    case AgentStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<BackgroundAgentManager::AgentStatus> BackgroundAgentManager::agentStatusFromRawValue(const QString& raw)
{
    if (raw == u"running")
        return AgentStatus::running;
    if (raw == u"stopped")
        return AgentStatus::stopped;
    if (raw == u"unknown")
        return AgentStatus::unknown;
    return std::nullopt;
}

BackgroundAgentManager::BackgroundAgentManager(QObject* parent)
    : QObject(parent)
{
}

BackgroundAgentManager::~BackgroundAgentManager() = default;

void BackgroundAgentManager::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}

void BackgroundAgentManager::setBackend(PythonBackend* backend)
{
    setBackend(endpointOf(backend));
}

void BackgroundAgentManager::start(PythonBackend* backend)
{
    start(endpointOf(backend));
}

void BackgroundAgentManager::start(BackendEndpoint* backend)
{
    setBackend(backend);
    refresh();
    if (m_pollTimer)
        return;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollInterval);
    connect(m_pollTimer, &QTimer::timeout, this, &BackgroundAgentManager::refresh);
    m_pollTimer->start();
}

void BackgroundAgentManager::refresh()
{
    m_refreshTask.start([this](CancelToken token) -> QCoro::Task<> { co_await token.task(refreshOnce(token)); });
}

void BackgroundAgentManager::performAction(const QString& action)
{
    std::erase_if(m_actionTasks, [](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    auto& task = m_actionTasks.emplace_back(std::make_unique<OwnedTask>());
    task->start([this, action](CancelToken token) -> QCoro::Task<> {
        const BackendEndpointRef backend = m_backend;
        const std::optional<QUrl> baseURL = baseURLOf(backend);
        if (!baseURL)
            co_return;
        const QUrl url = appendingPathSegment(appendingPathSegments(*baseURL, QStringLiteral("background-agent")),
                                              pathIDOrInvalid(action));
        // The outcome is not read: the refreshes that follow show what happened.
        const BackendConnection connection{backend, *baseURL};
        const BackendRequest request = makeBackendRequest(connection, url, "POST");
        co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
        for (int round = 0; round < kActionFollowUpRefreshes; ++round) {
            if (round > 0)
                co_await token.sleep(kActionFollowUpPause, *m_clock);
            co_await token.task(refreshOnce(token));
        }
    });
}

QCoro::Task<> BackgroundAgentManager::refreshOnce(CancelToken token)
{
    const BackendEndpointRef backend = m_backend;
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!baseURL)
        co_return;
    const quint64 generation = ++m_refreshGeneration;
    const QUrl url = appendingPathSegments(*baseURL, QStringLiteral("background-agent/status"));
    // Built before the await: g++ 12 destroys braced temporaries of an await expression twice.
    const BackendConnection connection{backend, *baseURL};
    const BackendRequest request = makeBackendRequest(connection, url);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    // Only the newest refresh speaks for the agent.
    if (generation != m_refreshGeneration)
        co_return;
    setStatus(statusFromReply(reply));
    emit refreshed();
}

BackgroundAgentManager::AgentStatus BackgroundAgentManager::statusFromReply(const BackendReply& reply)
{
    if (!reply.isSuccess())
        return AgentStatus::unknown;
    const std::optional<QJsonValue> body = reply.json();
    if (!body || !body->isObject())
        return AgentStatus::unknown;
    const QJsonObject object = body->toObject();
    const QJsonValue running = object.value(QStringLiteral("running"));
    if (!running.isBool())
        return AgentStatus::unknown;
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().trimmed().isEmpty())
        return AgentStatus::unknown;
    return running.toBool() ? AgentStatus::running : AgentStatus::stopped;
}

void BackgroundAgentManager::setStatus(AgentStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

BackendEndpoint* BackgroundAgentManager::backend() const
{
    return m_backend;
}
