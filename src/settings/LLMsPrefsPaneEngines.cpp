// The Models pane's engine choice: the external API and Exo switches with their preference
// writes, the engine addresses, the Exo connection test, and beside the external API's address
// its key, its model and the connection check, which runs the backend's own path of a chat turn.

#include "settings/LLMsPrefsPaneModel.h"

#include "app/ModelConnectionNotices.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QScopeGuard>

using namespace std::chrono_literals;

namespace {

constexpr auto kExoProbeTimeout = 120s;
// The check lists the models and waits for one token; a slow first token takes its time.
constexpr auto kExternalCheckTimeout = 90s;

} // namespace

bool LLMsEngineChoiceState::exoAddressNeedsPlaintextWarning(const QString& field)
{
    return !field.isEmpty() && !field.contains(QLatin1String("127.0.0.1")) && !field.contains(QLatin1String("localhost"));
}

QCoro::Task<bool> LLMsPrefsPaneModel::saveEngineChoice(CancelToken token, QJsonObject changes)
{
    if (!m_viewModel)
        co_return false;
    QCoro::Task<bool> saving = m_viewModel->saveAndWait(token, std::move(changes));
    const bool saved = co_await token.task(std::move(saving));
    if (!saved)
        showAlert(tr("Couldn't switch engines"),
                  tr("Kavo couldn't reach the local engine to save your choice. Check that it's running and try again."));
    co_return saved;
}

void LLMsPrefsPaneModel::useExternalBackendChanged(bool enabled)
{
    if (isSyncingPrefsToUI)
        return;
    m_preferences.set(m_preferences.nameOf(engineChoice.useExternalBackend), enabled);
}

void LLMsPrefsPaneModel::switchExternalBackend()
{
    const bool enabled = engineChoice.useExternalBackend;
    if (enabled) {
        // What the panel shows at once; the writes follow in the task.
        engineChoice.enginePanelSelection = InferenceEngineChoice::external;
        engineChoice.exoEnabled = false;
    }
    emit changed();
    runOperation([this, enabled](CancelToken token) { return applyExternalBackend(token, enabled); });
}

QCoro::Task<bool> LLMsPrefsPaneModel::saveExternalSwitch(CancelToken token, QJsonObject changes)
{
    m_addressDuringSwitch = engineChoice.backendURLField;
    const QPointer<LLMsPrefsPaneModel> self(this);
    const auto release = qScopeGuard([self] {
        if (self)
            self->m_addressDuringSwitch.reset();
    });
    QCoro::Task<bool> saving = saveEngineChoice(token, std::move(changes));
    co_return co_await token.task(std::move(saving));
}

QCoro::Task<> LLMsPrefsPaneModel::applyExternalBackend(CancelToken token, bool enabled)
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        co_return;
    if (enabled) {
        const QString prior = normalizeEngineBaseURL(engineChoice.backendURLField.trimmed());
        const bool restoreLocal = localServer.mlxEnabled;
        QJsonObject switching{{QStringLiteral("external_backend_prior_backend_base_url"), prior},
                              {QStringLiteral("external_backend_restore_mlx_enabled"), restoreLocal},
                              {QStringLiteral("use_external_backend"), true},
                              {QStringLiteral("inference_engine"), QStringLiteral("external")},
                              {QStringLiteral("mlx_enabled"), false}};
        QCoro::Task<bool> saving = saveExternalSwitch(token, switching);
        // A refused write ends the transition: the local server keeps running and nobody is told.
        if (!co_await token.task(std::move(saving)))
            co_return;
        engineChoice.enginePanelSelection = InferenceEngineChoice::external;
        engineChoice.exoEnabled = false;
        localServer.mlxEnabled = false;
        QString remote = prior;
        if (remote.isEmpty() || remote == mlxLocalBaseURL())
            remote = store->preferenceString(QStringLiteral("last_remote_backend_url"), QString()).trimmed();
        showEngineAddress(remote);
        store->savePreferences(QJsonObject{{QStringLiteral("backend_base_url"), normalizeEngineBaseURL(remote)}});
        postActiveModelChanged();
        emit changed();
        QCoro::Task<> stopping = stopMLXServer(token);
        co_await token.task(std::move(stopping));
        co_return;
    }
    const bool restore = store->preferenceBool(QStringLiteral("external_backend_restore_mlx_enabled"), false);
    QJsonObject switchingOff{{QStringLiteral("use_external_backend"), false}};
    // The field gives way to another address below: a remote one there is kept for the next
    // switching on, which takes it when the field then holds no remote address.
    const QString shown = normalizeEngineBaseURL(engineChoice.backendURLField);
    if (!shown.isEmpty() && shown != mlxLocalBaseURL())
        switchingOff.insert(QStringLiteral("last_remote_backend_url"), shown);
    QCoro::Task<bool> saving = saveExternalSwitch(token, switchingOff);
    if (!co_await token.task(std::move(saving)))
        co_return;
    if (restore) {
        showEngineAddress(mlxLocalBaseURL());
        localServer.mlxEnabled = true;
        engineChoice.enginePanelSelection = InferenceEngineChoice::mlx;
        engineChoice.exoEnabled = false;
        store->savePreferences(QJsonObject{{QStringLiteral("inference_engine"), QStringLiteral("mlx")},
                                           {QStringLiteral("mlx_enabled"), true},
                                           {QStringLiteral("backend_base_url"), mlxLocalBaseURL()}});
        postActiveModelChanged();
        emit changed();
        QCoro::Task<> reloading = reloadLocalEngine(token);
        co_await token.task(std::move(reloading));
        co_return;
    }
    localServer.mlxEnabled = false;
    QString url = store->preferenceString(QStringLiteral("external_backend_prior_backend_base_url"), QString()).trimmed();
    if (url.isEmpty())
        url = store->preferenceString(QStringLiteral("last_remote_backend_url"), QString()).trimmed();
    if (url.isEmpty())
        url = mlxLocalBaseURL();
    showEngineAddress(url);
    store->savePreferences(QJsonObject{{QStringLiteral("mlx_enabled"), false},
                                       {QStringLiteral("backend_base_url"), normalizeEngineBaseURL(url)}});
    postActiveModelChanged();
    emit changed();
}

void LLMsPrefsPaneModel::showEngineAddress(const QString& url)
{
    engineChoice.backendURLField = url;
    if (normalizeEngineBaseURL(url) == m_checkedAddress)
        return;
    m_externalCheck.cancel();
    engineChoice.externalCheckMessage.clear();
    engineChoice.externalCheckOK = false;
}

void LLMsPrefsPaneModel::submitExternalBaseURL()
{
    if (!engineChoice.useExternalBackend || !m_viewModel)
        return;
    engineChoice.backendURLField = normalizeEngineBaseURL(engineChoice.backendURLField);
    m_viewModel->savePreferences(QJsonObject{{QStringLiteral("backend_base_url"), engineChoice.backendURLField}});
    emit changed();
}

void LLMsPrefsPaneModel::exoEnabledChanged(bool enabled)
{
    if (isSyncingPrefsToUI || engineChoice.useExternalBackend)
        return;
    m_preferences.set(m_preferences.nameOf(engineChoice.exoEnabled), enabled);
}

void LLMsPrefsPaneModel::switchExo()
{
    const bool enabled = engineChoice.exoEnabled;
    localServer.mlxEnabled = !enabled;
    if (!enabled) {
        showEngineAddress(mlxLocalBaseURL());
        emit changed();
        runOperation(&LLMsPrefsPaneModel::switchToLocalServer);
        return;
    }
    const QString typed = engineChoice.exoBackendURLField.trimmed();
    const QString url = normalizeEngineBaseURL(typed.isEmpty() ? exoDefaultBaseURL() : typed);
    engineChoice.exoBackendURLField = url;
    showEngineAddress(url);
    emit changed();
    runOperation([this, url](CancelToken token) { return switchToExo(token, url); });
}

QCoro::Task<> LLMsPrefsPaneModel::switchToExo(CancelToken token, QString baseURL)
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        co_return;
    QJsonObject engine{{QStringLiteral("inference_engine"), QStringLiteral("exo")},
                       {QStringLiteral("mlx_enabled"), false},
                       {QStringLiteral("use_external_backend"), false},
                       {QStringLiteral("backend_base_url"), baseURL},
                       {QStringLiteral("exo_backend_base_url"), baseURL},
                       {QStringLiteral("llm_setup_complete"), true}};
    QCoro::Task<bool> saving = saveEngineChoice(token, engine);
    if (!co_await token.task(std::move(saving)))
        co_return;
    QCoro::Task<> stopping = stopMLXServer(token);
    co_await token.task(std::move(stopping));
    QCoro::Task<> connecting = connectExo(token, false);
    co_await token.task(std::move(connecting));
    postActiveModelChanged();
}

QCoro::Task<> LLMsPrefsPaneModel::switchToLocalServer(CancelToken token)
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        co_return;
    QJsonObject engine{{QStringLiteral("inference_engine"), QStringLiteral("mlx")},
                       {QStringLiteral("mlx_enabled"), true},
                       {QStringLiteral("use_external_backend"), false},
                       {QStringLiteral("backend_base_url"), mlxLocalBaseURL()}};
    QCoro::Task<bool> saving = saveEngineChoice(token, engine);
    if (!co_await token.task(std::move(saving)))
        co_return;
    QCoro::Task<> reloading = reloadLocalEngine(token);
    co_await token.task(std::move(reloading));
    postActiveModelChanged();
}

void LLMsPrefsPaneModel::submitExoBaseURL()
{
    if (engineChoice.enginePanelSelection != InferenceEngineChoice::exo || !m_viewModel)
        return;
    engineChoice.exoBackendURLField = normalizeEngineBaseURL(engineChoice.exoBackendURLField);
    QJsonObject changes{{QStringLiteral("exo_backend_base_url"), engineChoice.exoBackendURLField}};
    if (engineChoice.exoEnabled)
        changes.insert(QStringLiteral("backend_base_url"), engineChoice.exoBackendURLField);
    m_viewModel->savePreferences(changes);
    emit changed();
}

void LLMsPrefsPaneModel::submitExoModel()
{
    if (m_viewModel)
        m_viewModel->savePreferences(QJsonObject{{QStringLiteral("exo_model"), engineChoice.exoModel.trimmed()}});
}

void LLMsPrefsPaneModel::connectExoInTask()
{
    if (m_exoConnect.isBusy())
        return;
    runOperation([this](CancelToken token) { return connectExo(token, true); });
}

QCoro::Task<> LLMsPrefsPaneModel::connectExo(CancelToken token, bool runProbe)
{
    QCoro::Task<> testing =
        m_exoConnect.during(token, [this, runProbe](CancelToken token) { return testExoConnection(token, runProbe); });
    co_await token.task(std::move(testing));
    emit exoConnectEnded();
}

QCoro::Task<> LLMsPrefsPaneModel::testExoConnection(CancelToken token, bool runProbe)
{
    engineChoice.exoProbeFailed = false;
    submitExoBaseURL();
    emit changed();
    if (!hasBackendAddress()) {
        engineChoice.exoStatusMessage = tr("Backend not ready.");
        engineChoice.exoConnectState = QStringLiteral("unreachable");
        emit changed();
        co_return;
    }
    QCoro::Task<std::optional<QJsonValue>> asking =
        m_viewModel->requestJSON(token, QStringLiteral("preferences/exo/status"));
    const std::optional<QJsonValue> status = co_await token.task(std::move(asking));
    if (status && status->isObject()) {
        const QJsonObject reply = status->toObject();
        engineChoice.exoConnectState = stringMember(reply, QStringLiteral("state"));
        const QString message = stringMember(reply, QStringLiteral("message"));
        const QString modelID = stringMember(reply, QStringLiteral("model_id"));
        if (!message.isEmpty()) {
            engineChoice.exoStatusMessage = message;
        } else if (engineChoice.exoConnectState == QLatin1String("ready") && !modelID.isEmpty()) {
            engineChoice.exoStatusMessage = tr("Connected — ") + modelID;
            engineChoice.exoModel = modelID;
        } else if (engineChoice.exoConnectState == QLatin1String("ready")) {
            engineChoice.exoStatusMessage = tr("Connected.");
        }
        const QString warning = stringMember(reply, QStringLiteral("model_warning"));
        if (!warning.isEmpty())
            engineChoice.exoStatusMessage += u'\n' + warning;
        emit changed();
    }
    if (runProbe && engineChoice.exoConnectState == QLatin1String("ready")) {
        engineChoice.exoProbeFailed = true;
        QJsonObject body{{QStringLiteral("base_url"), normalizeEngineBaseURL(engineChoice.exoBackendURLField)}};
        if (!engineChoice.exoModel.isEmpty())
            body.insert(QStringLiteral("model"), engineChoice.exoModel);
        const PaneRequest request{.path = QStringLiteral("preferences/exo/probe_tool_calls"),
                                  .body = body,
                                  .timeout = kExoProbeTimeout,
                                  .waitsForBackend = false};
        QCoro::Task<BackendReply> probing = m_operations.send(token, request);
        const BackendReply reply = co_await token.task(std::move(probing));
        if (!reply.status) {
            engineChoice.exoStatusMessage = backendFailureText(reply);
        } else {
            const QJsonObject probe = reply.jsonObject();
            if (probe.value(QStringLiteral("ok")) == QJsonValue(true)) {
                engineChoice.exoConnectState = QStringLiteral("ready");
                engineChoice.exoProbeFailed = false;
                engineChoice.exoStatusMessage = tr("Connected — tool calls OK");
                const QString model = stringMember(probe, QStringLiteral("model"));
                if (!model.isEmpty())
                    engineChoice.exoModel = model;
            } else if (engineChoice.exoConnectState == QLatin1String("ready")) {
                engineChoice.exoStatusMessage =
                    stringMember(probe, QStringLiteral("message"), tr("Tool-call probe failed."));
            }
        }
    }
    emit changed();
}

void LLMsPrefsPaneModel::submitExternalAPIKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || !m_viewModel)
        return;
    // The mirror keeps only the "set" flag; the key itself goes to the backend once.
    const QJsonObject changes{{QStringLiteral("backend_api_key"), trimmed}, {QStringLiteral("backend_api_key_set"), true}};
    engineChoice.externalAPIKeySet = true;
    engineChoice.externalAPIKeySaved = false;
    engineChoice.externalAPIKeyRefusal.clear();
    emit changed();
    m_keySaves.run(PaneAction::quietly([this, changes, trimmed](CancelToken token) -> QCoro::Task<> {
        ++m_keySavesUnderWay;
        m_panelDuringKeySave = engineChoice.enginePanelSelection;
        const QPointer<LLMsPrefsPaneModel> self(this);
        const auto release = qScopeGuard([self] {
            if (self && --self->m_keySavesUnderWay == 0)
                self->m_panelDuringKeySave.reset();
        });
        if (!m_viewModel)
            co_return;
        QCoro::Task<bool> saving = m_viewModel->saveAndWait(token, changes);
        const bool accepted = co_await token.task(std::move(saving));
        if (!accepted && m_viewModel) {
            // Refused: the store has its old flag back, the pane says so, and the key typed goes
            // back to the field rather than being lost.
            engineChoice.externalAPIKeySet = m_viewModel->preferenceBool(QStringLiteral("backend_api_key_set"), false);
            engineChoice.externalAPIKeyRefusal = tr(
                "Could not save the API key: the backend did not take it. It is still in the field \u2014 try again.");
            emit externalAPIKeyRefused(trimmed);
            emit changed();
        } else if (accepted) {
            engineChoice.externalAPIKeySaved = true;
            emit changed();
        }
        // A keyring that refused this key leaves it in the file: the pane says where it went.
        readExternalAPIKeyStorage();
    }));
}

void LLMsPrefsPaneModel::readExternalAPIKeyStorage()
{
    m_keyStorage.run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        const PaneRequest request{.method = "GET", .path = QStringLiteral("preferences/secret-storage")};
        QCoro::Task<BackendReply> asking = m_keyStorage.send(token, request);
        const BackendReply reply = co_await token.task(std::move(asking));
        const QJsonObject storage = reply.jsonObject();
        const QJsonValue inKeyring = storage.value(QStringLiteral("keyring"));
        if (!reply.status || !inKeyring.isBool())
            co_return;
        engineChoice.externalAPIKeyInKeyring = inKeyring.toBool();
        engineChoice.externalAPIKeyFile = stringMember(storage, QStringLiteral("file"));
        emit changed();
    }));
}

void LLMsPrefsPaneModel::clearExternalAPIKey()
{
    if (!m_viewModel)
        return;
    const std::optional<InferenceEngineChoice> panelDuringSave = m_panelDuringKeySave;
    m_panelDuringKeySave = engineChoice.enginePanelSelection;
    m_viewModel->savePreferences(QJsonObject{{QStringLiteral("backend_api_key_clear"), true},
                                             {QStringLiteral("backend_api_key_set"), false}});
    m_panelDuringKeySave = panelDuringSave;
    engineChoice.externalAPIKeySet = false;
    engineChoice.externalAPIKeySaved = false;
    engineChoice.externalAPIKeyRefusal.clear();
    emit changed();
}

void LLMsPrefsPaneModel::dismissExternalAPIKeyRefusal()
{
    if (engineChoice.externalAPIKeyRefusal.isEmpty())
        return;
    engineChoice.externalAPIKeyRefusal.clear();
    emit changed();
}

void LLMsPrefsPaneModel::chooseExternalModel(const QString& model)
{
    m_preferences.set(QStringLiteral("external_model"), model.trimmed());
}

void LLMsPrefsPaneModel::checkExternalConnectionInTask(const QString& typedKey)
{
    m_externalCheck.run([this, typedKey = typedKey.trimmed()](CancelToken token) {
        return checkExternalConnection(token, typedKey);
    });
}

QCoro::Task<PaneActionEnd> LLMsPrefsPaneModel::checkExternalConnection(CancelToken token, QString typedKey)
{
    // A key sent with Return just before the press is checked, not the stored one it replaces.
    while (m_keySaves.isBusy())
        co_await token.signal(&m_keySaves, &PaneAction::busyChanged);
    m_checkedAddress = normalizeEngineBaseURL(engineChoice.backendURLField);
    QJsonObject body{{QStringLiteral("base_url"), m_checkedAddress}};
    if (!engineChoice.externalModel.isEmpty())
        body.insert(QStringLiteral("model"), engineChoice.externalModel);
    // A key still in the field is tried as it is: the stored key stays until this one works.
    if (!typedKey.isEmpty())
        body.insert(QStringLiteral("api_key"), typedKey);
    const PaneRequest request{.path = QStringLiteral("preferences/external/check"),
                              .body = body,
                              .timeout = kExternalCheckTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> checking = m_externalCheck.send(token, request);
    const BackendReply reply = co_await token.task(std::move(checking));
    const QJsonObject result = reply.jsonObject();
    const QJsonValue message = result.value(QStringLiteral("message"));
    engineChoice.externalCheckOK = result.value(QStringLiteral("ok")) == QJsonValue(true);
    QStringList models;
    for (const QJsonValue& entry : result.value(QStringLiteral("models")).toArray()) {
        if (entry.isString())
            models.append(entry.toString());
    }
    if (!models.isEmpty())
        engineChoice.externalModels = models;
    // A check that answered with a model the user had not chosen yet makes it the chosen one.
    const QJsonValue used = result.value(QStringLiteral("model"));
    if (engineChoice.externalCheckOK && engineChoice.externalModel.isEmpty() && used.isString())
        chooseExternalModel(used.toString());
    if (engineChoice.externalCheckOK)
        ModelConnectionNotices::shared().announceConnected();
    QString outcome = backendFailureText(reply);
    if (message.isString())
        outcome = message.toString();
    if (!typedKey.isEmpty() && engineChoice.externalCheckOK) {
        submitExternalAPIKey(typedKey);
        emit externalAPIKeyChecked(typedKey);
    } else if (!typedKey.isEmpty() && engineChoice.externalAPIKeySet) {
        outcome += QLatin1Char(' ') + tr("The key you typed was not saved: the key on file stays in use.");
    } else if (!typedKey.isEmpty()) {
        outcome += QLatin1Char(' ') + tr("The key you typed was not saved.");
    }
    co_return PaneActionEnd::result(outcome);
}
