#include "window/IdleTickManager.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

KAVO_LOGGING_CATEGORY(lcIdleTickManager, "IdleTickManager")

IdleTickManager::IdleTickManager(QObject* parent)
    : QObject(parent)
    , isApplicationActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
    , now([] { return QDateTime::currentDateTimeUtc(); })
{
    lastUserActivityDate = now();
    connect(&m_timer, &QTimer::timeout, this, &IdleTickManager::fireTimer);
}

void IdleTickManager::startIdleTicks(PythonBackend* supervisor)
{
    startIdleTicks(endpointOf(supervisor));
}

void IdleTickManager::startIdleTicks(BackendEndpoint* endpoint)
{
    backend = endpoint;
    lastUserActivityDate = now();
    m_timer.stop();
    m_tasks.launch([this](CancelToken token) { return refreshStatus(token); });
    m_timer.setInterval(static_cast<int>(pollIntervalSeconds * 1000));
    m_timer.start();
}

void IdleTickManager::stopTimer()
{
    m_timer.stop();
}

void IdleTickManager::fireTimer()
{
    m_tasks.launch([this](CancelToken token) { return maybeFireIdleTick(token); });
}

QCoro::Task<> IdleTickManager::refreshStatus(CancelToken token)
{
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection)
        co_return;
    const BackendReply reply = co_await token.task(DataCommandFrame::getBackend(token, *connection, QStringLiteral("idle_tick/status")));
    if (!reply.status) {
        qCCritical(lcIdleTickManager) << "idle_tick/status fetch failed:" << Log::privateValue(DataCommandFrame::transportFailureText(reply));
        co_return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &error);
    if (error.error != QJsonParseError::NoError) {
        qCCritical(lcIdleTickManager) << "idle_tick/status fetch failed:" << Log::privateValue(error.errorString());
        co_return;
    }
    if (!document.isObject())
        co_return;
    const QJsonObject status = document.object();
    const QJsonValue enabledValue = status.value(QStringLiteral("enabled"));
    const QJsonValue minutesValue = status.value(QStringLiteral("idle_minutes"));
    const QJsonValue planeValue = status.value(QStringLiteral("agent_plane_enabled"));
    enabled = enabledValue.isBool() ? enabledValue.toBool() : true;
    idleMinutes = minutesValue.isDouble() ? minutesValue.toDouble() : 5;
    agentPlaneEnabled = planeValue.isBool() ? planeValue.toBool() : true;
}

bool IdleTickManager::shouldFire() const
{
    if (!enabled || !agentPlaneEnabled)
        return false;
    if (!isApplicationActive || !isApplicationActive())
        return false;
    if (!backend || !endpointState(backend).isReady())
        return false;
    const QDateTime current = now();
    if (lastFailureDate && lastFailureDate->msecsTo(current) < static_cast<qint64>(cooldownAfterFailureSeconds * 1000))
        return false;
    for (const std::function<bool()>* blocker :
         {&isAgentRunning, &isVoiceActive, &hasNonEmptyDraft, &hasPendingAttachments, &isModalPresented, &isOnboardingActive}) {
        if (*blocker && (*blocker)())
            return false;
    }
    if (currentThreadHasMessages && !currentThreadHasMessages())
        return false;
    return lastUserActivityDate.msecsTo(current) >= static_cast<qint64>(idleMinutes * 60 * 1000);
}

QCoro::Task<> IdleTickManager::maybeFireIdleTick(CancelToken token)
{
    if (!shouldFire())
        co_return;
    const std::optional<BackendConnection> connection = DataCommandFrame::backendGate(backend);
    if (!connection || !currentThreadID)
        co_return;
    const QString threadID = currentThreadID();
    if (threadID.isEmpty())
        co_return;
    const QUrl url = appendingPathSegments(connection->baseURL, QStringLiteral("idle_tick"));
    BackendRequest request = makeBackendRequest(*connection, url, "POST");
    request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("thread_id"), threadID}}).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, sharedLoopbackSession(), request));
    if (!reply.status) {
        lastFailureDate = now();
        qCCritical(lcIdleTickManager) << "idle_tick POST failed:" << Log::privateValue(DataCommandFrame::transportFailureText(reply));
        co_return;
    }
    const QJsonValue ok = reply.jsonObject().value(QStringLiteral("ok"));
    if (reply.isSuccess() && ok.isBool() && ok.toBool()) {
        lastFailureDate.reset();
        qCDebug(lcIdleTickManager) << "idle tick fired for thread" << Log::privateValue(threadID);
        co_return;
    }
    lastFailureDate = now();
}
