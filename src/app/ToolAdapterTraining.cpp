#include "app/ToolAdapterTraining.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/KavoNotifications.h"
#include "app/PaneAction.h"
#include "app/ToolAdapterTrainingAlert.h"
#include "app/ToolAdapterTrainingOverlayState.h"
#include "platform/JsonMembers.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <memory>

using namespace std::chrono_literals;

namespace {

std::chrono::milliseconds g_trainingPollInterval = 1500ms;

QString trainingTr(const char* text)
{
    return QCoreApplication::translate("ToolAdapterTraining", text);
}

// The training requests go only to a backend with an address and a token, at once.
bool trainingBackendReady(BackendEndpoint* backend)
{
    return backend && baseURLOf(backend) && !endpointAuthToken(backend).isEmpty();
}

// A task nobody waits for that deletes its holder when it ends.
void startDetachedTrainingTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    auto* holder = new OwnedTask;
    holder->start([holder, body = std::move(body)](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> running = body(token);
        co_await token.task(std::move(running));
        QTimer::singleShot(0, [holder] { delete holder; });
    });
}

QString shownAdapterName(AppState* state)
{
    if (state && state->toolAdapterTrainingOverlay())
        return state->toolAdapterTrainingOverlay()->adapterName;
    return {};
}

QCoro::Task<> pollToolAdapterTraining(CancelToken token, QPointer<AppState> state, BackendEndpointRef backend)
{
    if (!state)
        co_return;
    QCoro::Task<std::optional<QJsonObject>> first = fetchToolAdapterTrainingStatus(token, backend);
    const std::optional<QJsonObject> firstReply = co_await token.task(std::move(first));
    if (!state)
        co_return;
    if (firstReply)
        applyToolAdapterTrainingStatus(state, *firstReply);
    int wrongKind = 0;
    int failedReads = 0;
    while (true) {
        co_await token.sleep(g_trainingPollInterval);
        QCoro::Task<std::optional<QJsonObject>> reading = fetchToolAdapterTrainingStatus(token, backend);
        const std::optional<QJsonObject> reply = co_await token.task(std::move(reading));
        if (!state)
            co_return;
        if (reply) {
            const QString kind = stringMember(*reply, QStringLiteral("kind"));
            if (kind == QLatin1String("tool_adapter")) {
                applyToolAdapterTrainingStatus(state, *reply);
                if (reply->value(QStringLiteral("running")) == QJsonValue(true)) {
                    wrongKind = 0;
                    failedReads = 0;
                    continue;
                }
                finishToolAdapterTraining(state, *reply, stringMember(*reply, QStringLiteral("phase")));
                co_return;
            }
            if (++wrongKind < 3) {
                failedReads = 0;
                continue;
            }
            QJsonObject ended{{QStringLiteral("adapter_name"), shownAdapterName(state)},
                              {QStringLiteral("message"),
                               trainingTr("Training status reported an unexpected job type (%1).").arg(kind)}};
            finishToolAdapterTraining(state, ended, QStringLiteral("error"));
            co_return;
        }
        if (failedReads > 6) {
            QJsonObject ended{{QStringLiteral("adapter_name"), shownAdapterName(state)},
                              {QStringLiteral("message"), trainingTr("Lost contact with the training status endpoint.")}};
            finishToolAdapterTraining(state, ended, QStringLiteral("error"));
            co_return;
        }
        ++failedReads;
    }
}

} // namespace

void setToolAdapterPollInterval(std::chrono::milliseconds interval)
{
    g_trainingPollInterval = interval;
}

QCoro::Task<std::optional<QString>> startToolAdapterTraining(CancelToken token, AppState* state,
                                                             BackendEndpoint* backend, bool applyWhenFinished,
                                                             bool overwrite, QString modelPath, int iters)
{
    if (!trainingBackendReady(backend))
        co_return trainingTr("Backend is not ready.");
    QPointer<AppState> guard = state;
    BackendEndpointRef endpoint = backend;
    QJsonObject body{{QStringLiteral("apply_when_finished"), applyWhenFinished},
                     {QStringLiteral("overwrite"), overwrite}};
    const QString trimmedPath = modelPath.trimmed();
    if (!trimmedPath.isEmpty())
        body.insert(QStringLiteral("model_path"), trimmedPath);
    PaneRequest request{.path = QStringLiteral("fine-tune/tool-adapter/start"), .body = body, .timeout = 120s,
                        .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = sendPaneRequest(token, endpoint, std::move(request));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        const QString failure = backendFailureText(reply);
        co_return failure;
    }
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (object && object->value(QStringLiteral("ok")) == QJsonValue(true) && *reply.status == 200) {
        if (guard) {
            guard->toolAdapterLastApplyWhenFinished = applyWhenFinished;
            beginToolAdapterPolling(guard, endpoint, stringMember(*object, QStringLiteral("adapter_name")), iters);
        }
        co_return std::nullopt;
    }
    if (object) {
        QString candidate;
        if (object->value(QStringLiteral("message")).isString())
            candidate = object->value(QStringLiteral("message")).toString();
        else
            candidate = stringMember(*object, QStringLiteral("error"));
        if (!candidate.isEmpty())
            co_return candidate;
    }
    if (*reply.status == 409)
        co_return trainingTr("Another training job is already running.");
    co_return trainingTr("Could not start training.");
}

void cancelToolAdapterTraining(AppState* state, BackendEndpoint* backend)
{
    if (!trainingBackendReady(backend))
        return;
    QPointer<AppState> guard = state;
    BackendEndpointRef endpoint = backend;
    startDetachedTrainingTask([guard, endpoint](CancelToken token) -> QCoro::Task<> {
        PaneRequest request{.path = QStringLiteral("fine-tune/cancel"), .timeout = 30s, .waitsForBackend = false};
        QCoro::Task<BackendReply> sending = sendPaneRequest(token, endpoint, std::move(request));
        co_await token.task(std::move(sending));
        QCoro::Task<std::optional<QJsonObject>> reading = fetchToolAdapterTrainingStatus(token, endpoint);
        const std::optional<QJsonObject> reply = co_await token.task(std::move(reading));
        if (!reply || !guard || reply->value(QStringLiteral("running")) == QJsonValue(true))
            co_return;
        const bool ours = stringMember(*reply, QStringLiteral("kind")) == QLatin1String("tool_adapter")
            || guard->toolAdapterTrainingOverlay().has_value();
        if (ours) {
            const QJsonValue phase = reply->value(QStringLiteral("phase"));
            finishToolAdapterTraining(guard, *reply, phase.isString() ? phase.toString() : QStringLiteral("cancelled"));
        }
    });
}

QCoro::Task<> resumeToolAdapterTrainingIfRunning(AppState* state, BackendEndpoint* backend)
{
    if (!state || state->toolAdapterTrainingOverlay())
        co_return;
    QPointer<AppState> guard = state;
    BackendEndpointRef endpoint = backend;
    CancelToken token;
    QCoro::Task<std::optional<QJsonObject>> reading = fetchToolAdapterTrainingStatus(token, backend);
    const std::optional<QJsonObject> reply = co_await std::move(reading);
    if (!guard || !reply)
        co_return;
    if (stringMember(*reply, QStringLiteral("kind")) != QLatin1String("tool_adapter")
        || reply->value(QStringLiteral("running")) != QJsonValue(true))
        co_return;
    // A run this process did not start ends with the apply choice the backend reports for it.
    const QJsonValue applies = reply->value(QStringLiteral("apply_when_finished"));
    if (applies.isBool())
        guard->toolAdapterLastApplyWhenFinished = applies.toBool();
    applyToolAdapterTrainingStatus(guard, *reply);
    beginToolAdapterPolling(guard, endpoint, stringMember(*reply, QStringLiteral("adapter_name")), 0);
}

QCoro::Task<std::optional<QJsonObject>> fetchToolAdapterTrainingStatus(CancelToken token, BackendEndpoint* backend)
{
    if (!trainingBackendReady(backend))
        co_return std::nullopt;
    PaneRequest request{
        .method = "GET", .path = QStringLiteral("fine-tune/status"), .timeout = 30s, .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = sendPaneRequest(token, backend, std::move(request));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.status != 200 || !reply.data)
        co_return std::nullopt;
    co_return jsonObjectOf(*reply.data);
}

void beginToolAdapterPolling(AppState* state, BackendEndpoint* backend, const QString& adapterName, int iters)
{
    if (!state)
        return;
    state->toolAdapterPollTask.cancel();
    state->toolAdapterRunActive = true;
    if (!state->toolAdapterTrainingOverlay()) {
        ToolAdapterTrainingOverlayState preparing;
        preparing.phase = QStringLiteral("preflight");
        preparing.totalIters = std::max(iters, 0);
        preparing.adapterName = adapterName;
        state->setToolAdapterTrainingOverlay(preparing);
    }
    QPointer<AppState> guard = state;
    BackendEndpointRef endpoint = backend;
    state->toolAdapterPollTask.start([guard, endpoint](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> polling = pollToolAdapterTraining(token, guard, endpoint);
        co_await token.task(std::move(polling));
    });
}

void applyToolAdapterTrainingStatus(AppState* state, const QJsonObject& status)
{
    if (!state)
        return;
    state->setToolAdapterTrainingOverlay(ToolAdapterTrainingOverlayState::fromStatus(status, shownAdapterName(state)));
}

void finishToolAdapterTraining(AppState* state, const QJsonObject& status, const QString& phase)
{
    // A run ends once: a cancel's late status read after the poll task ended it changes nothing.
    if (!state || !state->toolAdapterRunActive)
        return;
    state->toolAdapterRunActive = false;
    state->toolAdapterPollTask.cancel();
    state->setToolAdapterTrainingOverlay(std::nullopt);
    const QString name = stringMember(status, QStringLiteral("adapter_name"));
    const QString text = stringMember(status, QStringLiteral("message"));
    const bool restartFailure = text.toLower().contains(QLatin1String("failed to restart"));
    ToolAdapterTrainingAlert alert;
    alert.id = QUuid::createUuid();
    const QString quoted = QStringLiteral("“") + name + QStringLiteral("”");
    if (phase == QLatin1String("complete")) {
        alert.title = trainingTr("Tool adapter trained");
        if (restartFailure) {
            alert.message = trainingTr("Adapter %1 was saved but the MLX server could not be restarted. Use Settings → "
                                       "Models to start the server. ")
                                .arg(quoted)
                + text;
            alert.showRestartMLX = true;
        } else if (state->toolAdapterLastApplyWhenFinished) {
            alert.message = trainingTr("Adapter %1 is active and the MLX server was restarted.").arg(quoted);
        } else {
            alert.message =
                trainingTr("Adapter %1 was saved. Select it under Settings → Models → Adapters when you are ready.")
                    .arg(quoted);
        }
    } else if (phase == QLatin1String("cancelled")) {
        alert.title = trainingTr("Training cancelled");
        if (restartFailure) {
            alert.message = trainingTr("Training was cancelled. The MLX server could not be restarted automatically — "
                                       "use Settings → Models. ")
                + text;
            alert.showRestartMLX = true;
        } else {
            alert.message = trainingTr("Tool adapter training was cancelled. The MLX server was restarted when possible.");
        }
    } else {
        alert.title = trainingTr("Training failed");
        alert.message = text.isEmpty() ? trainingTr("Tool adapter training failed.") : text.left(1200);
        alert.showRestartMLX = true;
    }
    state->setToolAdapterTrainingAlert(alert);
    if (phase == QLatin1String("complete")) {
        Notifications::post(
            KavoNotification::toolAdapterTrainingFinished,
            QVariantMap{{QStringLiteral("adapter_name"), name},
                        {QStringLiteral("applied"), state->toolAdapterLastApplyWhenFinished}});
    }
}
