#include "window/MLXStartupWatch.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/BootProgressModel.h"
#include "window/MLXDownloadProgress.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

std::optional<MLXStartupWatch::Timing>& mlxWatchTimingOverride()
{
    static std::optional<MLXStartupWatch::Timing> timing;
    return timing;
}

// The reply's JSON object; nothing for a failed exchange, an error status or another body.
std::optional<QJsonObject> mlxWatchReplyObject(const BackendReply& reply)
{
    if (!reply.isSuccess())
        return std::nullopt;
    const std::optional<QJsonValue> body = reply.json();
    if (!body || !body->isObject())
        return std::nullopt;
    return body->toObject();
}

std::optional<QString> mlxWatchText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

MLXStartupWatch::Timing MLXStartupWatch::timing()
{
    return mlxWatchTimingOverride().value_or(Timing{});
}

void MLXStartupWatch::setTimingForTesting(std::optional<Timing> timing)
{
    mlxWatchTimingOverride() = timing;
}

MLXStartupWatch::MLXStartupWatch(BackendEndpoint* backend, AppState* appState, BootProgressModel* bootProgress,
                                 QObject* parent, bool followAfterBoot)
    : QObject(parent)
    , m_backend(backend)
    , m_appState(appState)
    , m_bootProgress(bootProgress)
    , m_followAfterBoot(followAfterBoot)
{
}

void MLXStartupWatch::start()
{
    m_task.start([this](CancelToken token) { return run(token); });
}

void MLXStartupWatch::markFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}

void MLXStartupWatch::endSilently()
{
    // The model part of the boot counts as done, without the "Model ready" text.
    if (m_bootProgress)
        m_bootProgress->modelReady(false);
}

QCoro::Task<> MLXStartupWatch::run(CancelToken token)
{
    // Cancelled runs resume from the event loop, possibly after this watch is gone.
    const QPointer<MLXStartupWatch> self(this);
    try {
        QCoro::Task<> following = follow(token);
        co_await std::move(following);
    } catch (const TaskCancelled&) {
        if (!self)
            co_return;
        // A cancelled run completes the model part quietly unless the boot is over.
        if (m_bootProgress && !m_bootProgress->hasFinished())
            endSilently();
    }
    markFinished();
}

QCoro::Task<> MLXStartupWatch::follow(CancelToken token)
{
    const Timing limits = timing();
    if (m_appState) {
        m_appState->setMlxServerStalled(false);
        m_appState->setMlxStallReason(QString());
    }
    const std::optional<BackendConnection> connection = connectionNow(m_backend.data());
    if (!connection) {
        endSilently();
        co_return;
    }
    BackendRequest preferencesRequest =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences")));
    preferencesRequest.timeout = limits.preferencesTimeout;
    QCoro::Task<BackendReply> sendingPreferences =
        sendBackendRequest(token, sharedLoopbackSession(), std::move(preferencesRequest));
    const BackendReply preferencesReply = co_await token.task(std::move(sendingPreferences));
    const std::optional<QJsonObject> preferences = mlxWatchReplyObject(preferencesReply);
    if (!preferences) {
        endSilently();
        co_return;
    }
    const QJsonValue enabled = preferences->value(QStringLiteral("mlx_enabled"));
    if (!enabled.isBool() || !enabled.toBool()) {
        if (m_appState)
            m_appState->setMlxServerStalled(false);
        if (m_bootProgress) {
            m_bootProgress->setMLXEnabled(false);
            m_bootProgress->modelReady(true);
        }
        co_return;
    }
    // Spaces and tabs only: a name of blanks counts as no model.
    QString modelName = mlxWatchText(*preferences, QStringLiteral("mlx_model")).value_or(QString());
    while (!modelName.isEmpty() && (modelName.front() == QLatin1Char(' ') || modelName.front() == QLatin1Char('\t')))
        modelName.remove(0, 1);
    while (!modelName.isEmpty() && (modelName.back() == QLatin1Char(' ') || modelName.back() == QLatin1Char('\t')))
        modelName.chop(1);

    bool lastInstalled = false;
    const auto bootIsOver = [this] { return !m_followAfterBoot && m_bootProgress && m_bootProgress->hasFinished(); };
    for (int poll = 0;; ++poll) {
        if (bootIsOver())
            co_return;
        token.throwIfCancelled();

        bool carriedInstalled = lastInstalled;
        const std::optional<BackendConnection> now = connectionNow(m_backend.data());
        std::optional<QJsonObject> status;
        if (now) {
            BackendRequest statusRequest =
                makeBackendRequest(*now, appendingPathSegments(now->baseURL, QStringLiteral("preferences/mlx/status")));
            statusRequest.timeout = limits.statusTimeout;
            QCoro::Task<BackendReply> sendingStatus =
                sendBackendRequest(token, sharedLoopbackSession(), std::move(statusRequest));
            const BackendReply statusReply = co_await token.task(std::move(sendingStatus));
            ++m_statusRequests;
            status = mlxWatchReplyObject(statusReply);
        }
        if (status) {
            const QJsonValue installedValue = status->value(QStringLiteral("venv_installed"));
            const bool installed = installedValue.isBool() ? installedValue.toBool() : lastInstalled;
            std::optional<QString> runtimeStatus;
            std::optional<QString> runtimeMessage;
            const QJsonValue runtime = status->value(QStringLiteral("runtime_state"));
            if (runtime.isObject()) {
                runtimeStatus = mlxWatchText(runtime.toObject(), QStringLiteral("status"));
                runtimeMessage = mlxWatchText(runtime.toObject(), QStringLiteral("message"));
            }
            const std::optional<double> progress = mlxDownloadProgress(*status);
            const QJsonValue runningValue = status->value(QStringLiteral("server_running"));
            const bool running = runningValue.isBool() && runningValue.toBool();
            if (m_bootProgress)
                m_bootProgress->modelStatusChanged(running, runtimeStatus, runtimeMessage, progress);
            if (running) {
                if (m_appState) {
                    m_appState->setMlxServerStalled(false);
                    m_appState->setMlxStallReason(QString());
                }
                if (m_bootProgress)
                    m_bootProgress->modelReady(true);
                co_return;
            }
            if (runtimeStatus && runtimeStatus->toLower() == QLatin1String("failed")) {
                if (m_appState) {
                    m_appState->setMlxStallReason(runtimeMessage.value_or(QString()).trimmed());
                    m_appState->setMlxServerStalled(!modelName.isEmpty() && installed);
                }
                endSilently();
                co_return;
            }
            carriedInstalled = installed;
        }

        co_await token.sleep(limits.pause);
        if (poll >= limits.maxPolls - 1) {
            if (m_appState)
                m_appState->setMlxServerStalled(!modelName.isEmpty() && carriedInstalled);
            endSilently();
            co_return;
        }
        lastInstalled = carriedInstalled;
        if (bootIsOver())
            co_return;
        token.throwIfCancelled();
    }
}
