// The Models pane's local server: its status, loading and stopping a model, installing,
// reinstalling and removing its software, the tool-call probe and the local-engine switch.

#include "settings/LLMsPrefsPaneModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "app/LocalEngineAddress.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"
#include "settings/LLMsObjectList.h"
#include "setup/MlxReply.h"

#include <QJsonValue>
#include <QMessageBox>

#include <cmath>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto kMlxStatusTimeout = 90s;
constexpr auto kMlxLoadTimeout = 180s;
constexpr auto kMlxInstallTimeout = 3600s;
constexpr auto kMlxRemoveTimeout = 30s;
constexpr auto kMlxProbeTimeout = 120s;

} // namespace

std::optional<MLXStackPackage> LLMsLocalServerState::parseStackPackage(const QJsonObject& entry)
{
    const QString package = stringMember(entry, QStringLiteral("package"));
    if (package.isEmpty())
        return std::nullopt;
    return MLXStackPackage{package, stringMember(entry, QStringLiteral("installed")),
                           stringMember(entry, QStringLiteral("update_available"))};
}

void LLMsPrefsPaneModel::applyToolCallStatus(const QJsonObject& reply)
{
    const QJsonValue latest = reply.value(QStringLiteral("latest_native_tool_probe"));
    // The reply's own fallback warning first, then the probe's, then the latest probe's.
    QString fallbackWarning;
    for (const QJsonObject& source : {reply, reply.value(QStringLiteral("probe")).toObject(), latest.toObject()}) {
        fallbackWarning = stringMember(source, QStringLiteral("fallback_warning"));
        if (!fallbackWarning.isEmpty())
            break;
    }
    localServer.mlxToolStatusWarning = true;
    if (!fallbackWarning.isEmpty()) {
        localServer.mlxToolStatusText = fallbackWarning;
    } else if (latest.toObject().value(QStringLiteral("native_tool_calls_ok")) == QJsonValue(true)) {
        localServer.mlxToolStatusText = tr("Native tool calls verified for the current MLX server.");
        localServer.mlxToolStatusWarning = false;
    } else if (reply.value(QStringLiteral("runtime_stale")) == QJsonValue(true)) {
        localServer.mlxToolStatusText =
            tr("MLX server is running with stale model/parser settings; it will be restarted before the next request.");
    } else {
        const QJsonValue ownParser = reply.value(QStringLiteral("parser"));
        const QJsonValue runtimeParser =
            reply.value(QStringLiteral("runtime_fingerprint")).toObject().value(QStringLiteral("parser"));
        const QJsonObject parser = (ownParser.isObject() ? ownParser : runtimeParser).toObject();
        const QString toolParser = stringMember(parser, QStringLiteral("tool_call_parser"));
        const QString source = stringMember(parser, QStringLiteral("source"));
        if (!toolParser.isEmpty()) {
            localServer.mlxToolStatusText = tr("Native tool parser: ") + toolParser
                + (source.isEmpty() ? QString() : QStringLiteral(" (") + source + u')') + u'.';
            localServer.mlxToolStatusWarning = false;
        } else if (localServer.mlxServerRunning || localServer.mlxEnabled) {
            localServer.mlxToolStatusText =
                tr("No native tool parser is known for this model yet; XML fallback remains available.");
        } else {
            localServer.mlxToolStatusText.clear();
            localServer.mlxToolStatusWarning = false;
        }
    }
}

void LLMsPrefsPaneModel::updateResolvedSampling(const QJsonObject& statusReply)
{
    const QJsonValue intended = statusReply.value(QStringLiteral("intended_runtime_fingerprint"));
    const QJsonObject fingerprint =
        (intended.isObject() ? intended : statusReply.value(QStringLiteral("runtime_fingerprint"))).toObject();
    const QJsonObject sampling = fingerprint.value(QStringLiteral("sampling")).toObject();
    parameters.resolvedSamplingSource = stringMember(sampling, QStringLiteral("source"));
    const QString effort = m_viewModel ? m_viewModel->preferenceString(QStringLiteral("reasoning_effort"), QString()).toLower()
                                       : QString();
    const bool thinking = fingerprint.value(QStringLiteral("supports_thinking")) != QJsonValue(false)
        && !QStringList{QStringLiteral("off"), QStringLiteral("none"), QStringLiteral("false"), QStringLiteral("0"),
                        QStringLiteral("disabled")}
                .contains(effort);
    const QJsonObject values =
        sampling.value(thinking ? QStringLiteral("thinking_values") : QStringLiteral("non_thinking_values")).toObject();
    parameters.resolvedSamplingValues.clear();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isDouble())
            parameters.resolvedSamplingValues.insert(it.key(), it.value().toDouble());
    }
    QStringList parts;
    const QList<QPair<QString, QString>> names{{QStringLiteral("temperature"), QStringLiteral("temperature")},
                                               {QStringLiteral("top_p"), QStringLiteral("top P")},
                                               {QStringLiteral("top_k"), QStringLiteral("top K")},
                                               {QStringLiteral("presence_penalty"), QStringLiteral("repetition penalty")}};
    for (const auto& [key, shown] : names) {
        if (!parameters.resolvedSamplingValues.contains(key))
            continue;
        const double value = parameters.resolvedSamplingValues.value(key);
        if (key == QLatin1String("top_k"))
            parts << shown + u' ' + QString::number(qint64(std::trunc(value)));
        else
            parts << shown + u' ' + llmsFixedDecimals(value, 2).replace(u',', u'.');
    }
    parameters.resolvedSamplingText = parts.join(QStringLiteral(", "));
}

std::optional<QString> LLMsPrefsPaneModel::mlxStatusFailureText(const BackendReply& reply, bool readable,
                                                                bool storeKept)
{
    if (!reply.sent || !storeKept)
        return tr("Could not load MLX status from the backend (invalid response).");
    if (!reply.status && reply.timedOut)
        return tr("MLX status request timed out while checking backend packages. Try again in a moment.");
    if (!reply.status)
        return tr("Could not load MLX status from the backend (%1).").arg(backendFailureText(reply));
    if (*reply.status == 403)
        return tr("Could not load MLX status: backend authentication failed (HTTP 403).");
    if (*reply.status != 200)
        return tr("Could not load MLX status from the backend (HTTP %1).").arg(*reply.status);
    if (!readable)
        return tr("Could not load MLX status from the backend (invalid response).");
    return std::nullopt;
}

QString LLMsPrefsPaneModel::mlxServeStatusText() const
{
    if (localServer.mlxVenvInstalled)
        return tr("Installed (v%1)")
            .arg(localServer.mlxVersion.isEmpty() ? QStringLiteral("?") : localServer.mlxVersion);
    if (localServer.mlxStatusKnown)
        return tr("Not installed");
    return tr("Status unavailable");
}

QString LLMsPrefsPaneModel::mlxLocalBaseURL() const
{
    return LocalEngineAddress::inUse(m_viewModel ? m_viewModel->prefs() : QJsonObject());
}

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXStatus(CancelToken token)
{
    localServer.mlxStatusFetchError.clear();
    PreferencesViewModel* store = m_viewModel;
    BackendEndpoint* endpoint = store ? store->backend() : nullptr;
    QString waiting;
    if (!store || !endpoint || !baseURLOf(endpoint))
        waiting = tr("Waiting for Python backend URL…");
    else if (endpointAuthToken(endpoint).isEmpty())
        waiting = tr("Waiting for backend authentication…");
    if (!waiting.isEmpty()) {
        localServer.mlxStatusKnown = false;
        localServer.mlxStatusFetchError = waiting;
        emit changed();
        emit mlxStatusRefreshed();
        co_return;
    }
    emit changed();
    PaneRequest request{.method = "GET", .path = QStringLiteral("preferences/mlx/status"), .timeout = kMlxStatusTimeout};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonObject> body = jsonObjectOf(reply.data.value_or(QByteArray()));
    const std::optional<QString> failure = mlxStatusFailureText(reply, body.has_value(), !m_viewModel.isNull());
    if (failure) {
        localServer.mlxStatusKnown = false;
        localServer.mlxStatusFetchError = *failure;
    } else {
        const MlxReply status = MlxReply::fromObject(*body, reply.status);
        const QString error = status.string(QStringLiteral("error")).value_or(QString());
        if (!error.trimmed().isEmpty())
            localServer.mlxStatusFetchError = error;
        localServer.mlxStatusKnown = true;
        localServer.mlxVenvInstalled = status.boolean(QStringLiteral("venv_installed")).value_or(false);
        localServer.mlxServerRunning = status.boolean(QStringLiteral("server_running")).value_or(false);
        localServer.mlxPortConflict = status.boolean(QStringLiteral("port_conflict")).value_or(false);
        localServer.mlxPortConflictProcess = status.string(QStringLiteral("port_conflict_process")).value_or(QString());
        localServer.mlxVersion = status.string(QStringLiteral("version")).value_or(QString());
        std::optional<QList<QJsonObject>> stack = llmsObjectList(*body, QStringLiteral("mlx_stack"));
        if (!stack)
            stack = llmsObjectList(*body, QStringLiteral("stack"));
        QList<MLXStackPackage> packages;
        for (const QJsonObject& entry : stack.value_or(QList<QJsonObject>())) {
            if (std::optional<MLXStackPackage> package = LLMsLocalServerState::parseStackPackage(entry))
                packages.append(*package);
        }
        localServer.mlxStackPackages = packages;
        setSelectedModelFromHere(m_viewModel->preferenceString(QStringLiteral("mlx_model"), QString()));
        adapters.mlxActiveAdapter = m_viewModel->preferenceString(QStringLiteral("mlx_active_adapter"), QString());
        applyToolCallStatus(*body);
        updateResolvedSampling(*body);
    }
    emit changed();
    emit mlxStatusRefreshed();
}

QCoro::Task<> LLMsPrefsPaneModel::loadMLXModel(CancelToken token, QString modelPath, QString failureTitle,
                                               bool isModelSwitch)
{
    // A model switch shows its own line while its load runs.
    if (isModelSwitch) {
        return m_modelSwitch.during(token, [this, modelPath, failureTitle](CancelToken token) {
            return loadMLXModel(token, modelPath, failureTitle, false);
        });
    }
    return m_localServer.during(token, [this, modelPath, failureTitle](CancelToken token) {
        return sendLoadModel(token, modelPath, failureTitle);
    });
}

QCoro::Task<> LLMsPrefsPaneModel::sendLoadModel(CancelToken token, QString modelPath, QString failureTitle)
{
    const PaneRequest request{
        .path = QStringLiteral("preferences/mlx/load_model"),
        .body = QJsonObject{{QStringLiteral("model_path"), modelPath},
                            {QStringLiteral("model_type"), QStringLiteral("auto")}},
        .timeout = kMlxLoadTimeout,
        .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.sent) {
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        if (!reply.status) {
            showAlert(failureTitle, backendFailureText(reply));
        } else if (object) {
            applyToolCallStatus(*object);
            const MlxReply load = MlxReply::fromObject(*object);
            if (!load.isTrue(QStringLiteral("ok")))
                showAlert(failureTitle, load.string(QStringLiteral("message")).value_or(tr("Unknown error")));
        } else {
            showAlert(failureTitle, tr("Unknown error"));
        }
        QCoro::Task<> refreshing = refreshMLXStatus(token);
        co_await token.task(std::move(refreshing));
    }
}

QCoro::Task<> LLMsPrefsPaneModel::stopMLXServer(CancelToken token)
{
    return m_localServer.during(token, [this](CancelToken token) -> QCoro::Task<> {
        if (m_viewModel) {
            QCoro::Task<bool> stopping = m_viewModel->postExpectingOK(token, QStringLiteral("preferences/mlx/stop"));
            co_await token.task(std::move(stopping));
        }
        QCoro::Task<> refreshing = refreshMLXStatus(token);
        co_await token.task(std::move(refreshing));
    });
}

// MARK: local server section actions

void LLMsPrefsPaneModel::askToReinstallMLXServe()
{
    localServer.reinstallConfirm.show(
        tr("Reinstall mlx-serve?"),
        tr("Re-downloads the mlx-serve binary. Your downloaded models are kept. The server restarts "
           "if a model is selected; large models may need Load model again."),
        {PaneAlertButton{tr("Reinstall mlx-serve"), QStringLiteral("reinstall"), QMessageBox::AcceptRole},
         PaneAlertButton{tr("Cancel"), QString(), QMessageBox::RejectRole}});
}

void LLMsPrefsPaneModel::answerReinstallMLXServe(const QString& answer)
{
    localServer.reinstallConfirm.dismiss();
    if (answer == QLatin1String("reinstall"))
        reinstallMLXServeInTask();
}

void LLMsPrefsPaneModel::reinstallMLXServeInTask()
{
    localServer.reinstallConfirm.dismiss();
    runOperation(&LLMsPrefsPaneModel::reinstallMLXServe);
}

void LLMsPrefsPaneModel::startMLXServerInTask()
{
    if (models.mlxSelectedModel.isEmpty())
        return;
    const QString path = models.mlxSelectedModel;
    runOperation([this, path](CancelToken token) {
        return loadMLXModel(token, path, tr("Server start failed"), false);
    });
}

QCoro::Task<> LLMsPrefsPaneModel::installMLXServe(CancelToken token)
{
    return m_localServer.during(token, [this](CancelToken token) -> QCoro::Task<> {
        const PaneRequest request{
            .path = QStringLiteral("preferences/mlx/install"), .timeout = kMlxInstallTimeout, .waitsForBackend = false};
        QCoro::Task<BackendReply> sending = m_operations.send(token, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        const MlxReply result(reply);
        const bool ok = reply.status && result.isTrue(QStringLiteral("ok"));
        if (reply.sent && !reply.status)
            showAlert(tr("Install failed"), backendFailureText(reply));
        else if (reply.status) {
            QString title = tr("Install failed");
            if (ok)
                title = tr("mlx-serve installed");
            showAlert(title, result.string(QStringLiteral("message")).value_or(QString()));
        }
        if (ok) {
            QCoro::Task<> refreshing = refreshMLXStatus(token);
            co_await token.task(std::move(refreshing));
        }
    });
}

QCoro::Task<> LLMsPrefsPaneModel::reinstallMLXServe(CancelToken token)
{
    return m_localServer.during(token, [this](CancelToken token) -> QCoro::Task<> {
        const PaneRequest request{
            .path = QStringLiteral("preferences/mlx/update"), .timeout = kMlxInstallTimeout, .waitsForBackend = false};
        QCoro::Task<BackendReply> sending = m_operations.send(token, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.sent) {
            const MlxReply result(reply);
            const QString text = result.string(QStringLiteral("message")).value_or(QString());
            QString title = tr("Reinstall failed");
            const bool ok = result.isTrue(QStringLiteral("ok"));
            if (ok && text.contains(QLatin1String("quick chat check")))
                title = tr("mlx-serve reinstalled (verify pending)");
            else if (ok)
                title = tr("mlx-serve reinstalled");
            if (!reply.status)
                showAlert(title, backendFailureText(reply));
            else
                showAlert(title, text);
            QCoro::Task<> refreshing = refreshMLXStatus(token);
            co_await token.task(std::move(refreshing));
        }
    });
}

QCoro::Task<> LLMsPrefsPaneModel::removeMLXServe(CancelToken token)
{
    return m_localServer.during(token, [this](CancelToken token) -> QCoro::Task<> {
        const PaneRequest request{.path = QStringLiteral("preferences/mlx/delete"),
                                  .body = QJsonObject{{QStringLiteral("remove_data"), false}},
                                  .timeout = kMlxRemoveTimeout,
                                  .waitsForBackend = false};
        QCoro::Task<BackendReply> sending = m_operations.send(token, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.sent) {
            QCoro::Task<> refreshing = refreshMLXStatus(token);
            co_await token.task(std::move(refreshing));
        }
    });
}

void LLMsPrefsPaneModel::probeMLXToolCallsInTask()
{
    m_toolProbe.run(PaneAction::quietly([this](CancelToken token) { return probeMLXToolCalls(token); }));
}

QCoro::Task<> LLMsPrefsPaneModel::probeMLXToolCalls(CancelToken token)
{
    QJsonObject body{{QStringLiteral("base_url"), mlxLocalBaseURL()}};
    if (!models.mlxSelectedModel.isEmpty())
        body.insert(QStringLiteral("model"), models.mlxSelectedModel);
    const PaneRequest request{.path = QStringLiteral("preferences/mlx/probe_tool_calls"),
                              .body = body,
                              .timeout = kMlxProbeTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_toolProbe.send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const MlxReply result(reply);
    const QString message = result.string(QStringLiteral("message")).value_or(QString());
    if (!reply.sent)
        co_return;
    if (!reply.status) {
        showAlert(tr("Tool-call probe failed"), backendFailureText(reply));
    } else if (result.isTrue(QStringLiteral("ok"))) {
        QString detail = message;
        if (detail.isEmpty())
            detail = tr("Streaming delta.tool_calls observed.");
        showAlert(tr("Native tool calls OK"), detail);
    } else {
        QStringList parts{message};
        const QString code = result.string(QStringLiteral("error_code")).value_or(QString());
        if (!code.isEmpty())
            parts << tr("Code: ") + code;
        const QString detail = result.string(QStringLiteral("error_detail")).value_or(QString());
        if (!detail.isEmpty())
            parts << detail;
        showAlert(tr("Tool-call probe failed"), parts.join(QStringLiteral("\n\n")));
    }
}

void LLMsPrefsPaneModel::setMlxEnabledByUser(bool enabled)
{
    m_preferences.set(m_preferences.nameOf(localServer.mlxEnabled), enabled);
}

void LLMsPrefsPaneModel::switchLocalEngine()
{
    if (isSyncingPrefsToUI || engineChoice.useExternalBackend || engineChoice.exoEnabled)
        return;
    runOperation(
        [this, enabled = localServer.mlxEnabled](CancelToken token) { return applyLocalEngineToggle(token, enabled); });
}

QCoro::Task<> LLMsPrefsPaneModel::applyLocalEngineToggle(CancelToken token, bool enabled)
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        co_return;
    if (enabled) {
        const QString trimmed = engineChoice.backendURLField.trimmed();
        if (!trimmed.isEmpty() && trimmed != mlxLocalBaseURL()) {
            QJsonObject remote{{QStringLiteral("last_remote_backend_url"), normalizeEngineBaseURL(trimmed)}};
            QCoro::Task<bool> savingRemote = store->saveAndWait(token, remote);
            co_await token.task(std::move(savingRemote));
        }
        showEngineAddress(mlxLocalBaseURL());
        QCoro::Task<> switching = switchToLocalServer(token);
        co_await token.task(std::move(switching));
        co_return;
    }
    QCoro::Task<bool> saving = saveEngineChoice(token, QJsonObject{{QStringLiteral("mlx_enabled"), false}});
    if (!co_await token.task(std::move(saving)))
        co_return;
    QCoro::Task<> stopping = stopMLXServer(token);
    co_await token.task(std::move(stopping));
    const QString lastRemote = store->preferenceString(QStringLiteral("last_remote_backend_url"), QString());
    showEngineAddress(lastRemote);
    QJsonObject address{{QStringLiteral("backend_base_url"), normalizeEngineBaseURL(lastRemote)}};
    QCoro::Task<bool> savingAddress = store->saveAndWait(token, address);
    co_await token.task(std::move(savingAddress));
    emit changed();
    postActiveModelChanged();
}

QCoro::Task<> LLMsPrefsPaneModel::reloadLocalEngine(CancelToken token)
{
    if (!localServer.mlxEnabled || engineChoice.useExternalBackend || models.mlxSelectedModel.isEmpty())
        co_return;
    QCoro::Task<> refreshing = refreshMLXStatus(token);
    co_await token.task(std::move(refreshing));
    if (!localServer.mlxVenvInstalled)
        co_return;
    const QString path = models.mlxSelectedModel;
    QCoro::Task<> loading = loadMLXModel(token, path, tr("Could not load MLX with current context"), false);
    co_await token.task(std::move(loading));
}
