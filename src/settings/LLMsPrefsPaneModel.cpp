#include "settings/LLMsPrefsPaneModel.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "app/LocalEngineAddress.h"
#include "app/PreferencesViewModel.h"
#include "app/ToolAdapterTrainingOverlayState.h"
#include "platform/JsonMembers.h"
#include "platform/Notifications.h"
#include "setup/MlxReply.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto kMlxStatusTimeout = 90s;
constexpr auto kMlxLoadTimeout = 180s;
constexpr auto kMlxInstallTimeout = 3600s;
constexpr auto kMlxRemoveTimeout = 30s;
constexpr auto kMlxProbeTimeout = 120s;
constexpr auto kMlxDownloadTimeout = 30s;
constexpr auto kFineTuneStatusTimeout = 20s;

const QString kTrackerLostText = QStringLiteral(
    "The download tracker was lost (the engine may have restarted). Files already on this computer are kept — click "
    "Download again to continue from where it stopped.");

// The objects listed under `key`; nothing unless it is a list of objects only.
std::optional<QList<QJsonObject>> llmsObjectList(const QJsonObject& reply, const QString& key)
{
    const QJsonValue list = reply.value(key);
    if (!list.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

// The same of a reply read as JSON; nothing for a reply that is not an object.
std::optional<QList<QJsonObject>> llmsObjectList(const std::optional<QJsonValue>& reply, const QString& key)
{
    if (!reply || !reply->isObject())
        return std::nullopt;
    return llmsObjectList(reply->toObject(), key);
}

} // namespace

QString llmPrefsTabRawValue(LLMPrefsPrimaryTab tab)
{
    return QStringList{QStringLiteral("engines"), QStringLiteral("parameters"), QStringLiteral("memoryRecall")}
        .value(int(tab));
}

QString llmPrefsTabLabel(LLMPrefsPrimaryTab tab)
{
    return QStringList{QObject::tr("Engines"), QObject::tr("Parameters"), QObject::tr("Memory")}.value(int(tab));
}

QString inferenceEngineRawValue(InferenceEngineChoice choice)
{
    return QStringList{QStringLiteral("mlx"), QStringLiteral("exo"), QStringLiteral("external")}.value(int(choice));
}

QString inferenceEngineLabel(InferenceEngineChoice choice)
{
    return QStringList{QObject::tr("Local (mlx-serve)"), QObject::tr("Exo (connect)"), QObject::tr("External API")}
        .value(int(choice));
}

std::optional<InferenceEngineChoice> inferenceEngineFromRawValue(const QString& raw)
{
    for (InferenceEngineChoice choice : kInferenceEngineChoices) {
        if (inferenceEngineRawValue(choice) == raw)
            return choice;
    }
    return std::nullopt;
}

QString exoDefaultBaseURL()
{
    return QStringLiteral("http://127.0.0.1:52415/v1");
}

QString llmsFixedDecimals(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

QString normalizeEngineBaseURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

LLMsPrefsPaneModel::LLMsPrefsPaneModel(PreferencesViewModel* viewModel, AppState* appState, QObject* parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_appState(appState)
    , m_preferences(viewModel)
    , m_localServer({&mlxBusy, nullptr, nullptr}, backendSource(), this)
    , m_modelSwitch({&mlxModelSwitchInProgress, nullptr, nullptr}, backendSource(), this)
    , m_exoConnect({&exoConnectBusy, nullptr, nullptr}, backendSource(), this)
    , m_preflight({&customHfPreflightBusy, nullptr, nullptr}, backendSource(), this)
    , m_operations({}, backendSource(), this, PaneAction::Overlap::Allowed)
    , m_followUps({}, backendSource(), this, PaneAction::Overlap::Allowed)
    , m_externalCheck({&externalCheckBusy, &externalCheckMessage, nullptr}, backendSource(), this)
    , m_trainingPlan({&toolAdapterPlanBusy, nullptr, nullptr}, backendSource(), this)
    , m_toolProbe({&mlxToolProbeBusy, nullptr, nullptr}, backendSource(), this)
    , m_keySaves({}, backendSource(), this, PaneAction::Overlap::Allowed)
    , m_keyStorage({}, backendSource(), this)
{
    declarePreferences();
    connect(&m_preferences, &DeclaredPreferences::changed, this, &LLMsPrefsPaneModel::notifyChanged);
    connect(&m_operations, &PaneAction::finished, this, &LLMsPrefsPaneModel::operationEnded);
    for (PaneAction* action : {&m_externalCheck, &m_trainingPlan, &m_toolProbe}) {
        connect(action, &PaneAction::busyChanged, this, &LLMsPrefsPaneModel::notifyChanged);
        connect(action, &PaneAction::finished, this, &LLMsPrefsPaneModel::operationEnded);
    }
    for (PaneAction* steps : {&m_localServer, &m_modelSwitch, &m_exoConnect, &m_preflight})
        connect(steps, &PaneAction::busyChanged, this, &LLMsPrefsPaneModel::notifyChanged);
    connect(&m_externalCheck, &PaneAction::finished, this, &LLMsPrefsPaneModel::externalCheckEnded);
    if (m_viewModel) {
        connect(m_viewModel, &PreferencesViewModel::prefsChanged, this, [this] {
            if (m_viewModel && !m_viewModel->isLoading() && !mlxModelSwitchInProgress)
                loadFromPreferences();
        });
        connect(m_viewModel, &PreferencesViewModel::isLoadingChanged, this, [this] {
            if (m_viewModel && !m_viewModel->isLoading())
                loadFromPreferences();
        });
        if (!m_viewModel->isLoading())
            loadFromPreferences();
    }
    if (m_appState) {
        connect(m_appState, &AppState::toolAdapterTrainingOverlayChanged, this, &LLMsPrefsPaneModel::notifyChanged);
    }
    Notifications::addObserver(KavoNotification::toolAdapterTrainingFinished, this,
                               [this](const Notification& notification) {
                                   reloadAfterToolAdapterTraining(notification.userInfo);
                               });
}

LLMsPrefsPaneModel::~LLMsPrefsPaneModel() = default;

AppState* LLMsPrefsPaneModel::appState() const
{
    return m_appState;
}

// MARK: spine

void LLMsPrefsPaneModel::declarePreferences()
{
    const auto shown = [this](const QString& key, const QJsonValue& fallback, auto& field) {
        m_preferences.add({key, fallback, QString()}, field);
    };
    // The engine switches: a change switches engines, an ordered group of writes and requests.
    const auto engineSwitch = [this](PreferenceDeclaration declaration, void (LLMsPrefsPaneModel::*switching)(),
                                     bool& field) {
        declaration.savedBy = [this, switching] { (this->*switching)(); };
        m_preferences.add(std::move(declaration), field);
    };
    engineSwitch({QStringLiteral("use_external_backend"), false, tr("Use external API")},
                 &LLMsPrefsPaneModel::switchExternalBackend, useExternalBackend);
    engineSwitch({QStringLiteral("mlx_enabled"), false, tr("Use local engine")}, &LLMsPrefsPaneModel::switchLocalEngine,
                 mlxEnabled);
    PreferenceDeclaration exo{QStringLiteral("inference_engine"), false, tr("Use Exo engine")};
    exo.name = QStringLiteral("inference_engine.exo");
    exo.readStore = [](const PreferencesViewModel& store) {
        return QJsonValue(store.preferenceString(QStringLiteral("inference_engine"), QString()) == QLatin1String("exo"));
    };
    engineSwitch(exo, &LLMsPrefsPaneModel::switchExo, exoEnabled);
    PreferenceDeclaration exoAddress{QStringLiteral("exo_backend_base_url"), exoDefaultBaseURL(), QString()};
    exoAddress.read = [](const QJsonValue& stored) {
        return stored.isString() && !stored.toString().isEmpty() ? stored : QJsonValue(QJsonValue::Undefined);
    };
    m_preferences.add(exoAddress, exoBackendURLField);
    shown(QStringLiteral("exo_model"), QString(), exoModel);
    shown(QStringLiteral("backend_base_url"), QString(), backendURLField);
    shown(QStringLiteral("backend_api_key_set"), false, externalAPIKeySet);
    // The window asks the backend for the model to name: it is told once the choice has landed.
    m_preferences.add({QStringLiteral("external_model"), QString(), QString(), PreferenceDeclaration::Saving::Awaited,
                       QString(), [this] { postActiveModelChanged(); }},
                      externalModel);

    PreferenceDeclaration sampling{QStringLiteral("llm_sampling_automatic"), true,
                                   tr("Choose response settings automatically")};
    sampling.read = [this](const QJsonValue& stored) -> QJsonValue {
        if (!stored.isUndefined())
            return m_viewModel->preferenceBool(QStringLiteral("llm_sampling_automatic"), true);
        // Without the switch stored, a stored manual setting means manual sampling.
        for (const char* key : {"llm_temperature", "llm_top_p", "llm_top_k", "llm_presence_penalty"}) {
            if (m_viewModel->preferenceRawValue(QString::fromLatin1(key)))
                return false;
        }
        return true;
    };
    m_preferences.add(sampling, automaticSampling);
    QList<LLMsSliderDescription> sliders = modelParameterSliders() + researchSliders();
    sliders.append(dreamingThresholdSlider());
    for (const LLMsSliderDescription& slider : std::as_const(sliders)) {
        PreferenceDeclaration declaration{slider.key, slider.fallback, slider.label};
        declaration.read = [slider](const QJsonValue& stored) { return QJsonValue(sliderValueForStored(slider, stored)); };
        // Every position the slider reports is saved.
        declaration.savesEveryValue = true;
        if (slider.savesInteger)
            declaration.write = [](const QJsonValue& value) { return QJsonValue(qint64(std::trunc(value.toDouble()))); };
        m_preferences.add(declaration, this->*slider.field);
    }
    for (const LLMsSwitchDescription& researchSwitch : researchSwitches())
        m_preferences.add(researchSwitch.declaration, this->*researchSwitch.field);

    // The critics' sections travel back whole, keys this pane does not know included.
    const auto critic = [this](const QString& section, const QString& key, bool fallback, const QString& label,
                               bool& field) {
        PreferenceDeclaration declaration{key, fallback, label};
        declaration.section = section;
        declaration.sectionWrite = PreferenceDeclaration::SectionWrite::WholeSection;
        m_preferences.add(declaration, field);
    };
    critic(QStringLiteral("_config_subagent"), QStringLiteral("handoff_critic_enabled"), false,
           tr("Handoff critic (delegate_task)"), handoffCriticSubagentEnabled);
    critic(QStringLiteral("_config_utility"), QStringLiteral("enabled"), true, QString(), utilityModelEnabled);
    critic(QStringLiteral("_config_utility"), QStringLiteral("completion_critic_enabled"), false,
           tr("Completion critic (utility model)"), completionCriticEnabled);
    PreferenceDeclaration profile{QStringLiteral("memory_retrieval_profile"), QStringLiteral("conservative"),
                                  tr("Past conversations")};
    profile.choices = {QStringLiteral("conservative"), QStringLiteral("balanced")};
    profile.read = [](const QJsonValue& stored) {
        return stored.isString() ? QJsonValue(stored.toString().toLower()) : QJsonValue(QJsonValue::Undefined);
    };
    m_preferences.add(profile, memoryRetrievalProfile);
    declareMemoryStrictness();
    m_preferences.add({QStringLiteral("memory_semantic_search_enabled"), true, tr("Smarter search across past chats")},
                      memorySemanticSearchEnabled);
    m_preferences.add({QStringLiteral("dreaming_enabled"), false, tr("Background promotion (Dreaming)")},
                      dreamingEnabled);
}

void LLMsPrefsPaneModel::declareMemoryStrictness()
{
    // One stored key holds both the saves' strictness and the consolidation gate, which is
    // "insights_sections" in it.
    const QString key = QStringLiteral("memory_semantic_strictness");
    const QString gatedValue = QStringLiteral("insights_sections");
    const auto stored = [key](const PreferencesViewModel& store) {
        return store.preferenceString(key, QStringLiteral("warn_promotion")).toLower();
    };
    PreferenceDeclaration simple{key, QStringLiteral("warn_promotion"), tr("Long-term memory saves")};
    simple.choices = {QStringLiteral("off"), QStringLiteral("warn_promotion"), QStringLiteral("enforce_promotion")};
    simple.readStore = [stored](const PreferencesViewModel& store) { return QJsonValue(stored(store)); };
    m_preferences.add(simple, memorySimpleStrictness);
    PreferenceDeclaration gate{key, false, tr("Require structured consolidation before merging to memory")};
    gate.name = QStringLiteral("memory_consolidation_gated");
    gate.readStore = [stored, gatedValue](const PreferencesViewModel& store) {
        return QJsonValue(stored(store) == gatedValue);
    };
    m_preferences.add(gate, memoryConsolidationGated);
    m_preferences.saveTogether({key, gate.name}, [this, key, gatedValue] {
        return QJsonObject{{key, memoryConsolidationGated ? gatedValue : memorySimpleStrictness}};
    });
}

void LLMsPrefsPaneModel::loadFromPreferences()
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        return;
    isSyncingPrefsToUI = true;
    m_preferences.load();
    if (m_addressDuringSwitch)
        backendURLField = *m_addressDuringSwitch;
    const QString engine = store->preferenceString(QStringLiteral("inference_engine"), QString());
    if (exoEnabled)
        enginePanelSelection = InferenceEngineChoice::exo;
    else if (engine == QLatin1String("external"))
        enginePanelSelection = InferenceEngineChoice::external;
    else
        enginePanelSelection = useExternalBackend ? InferenceEngineChoice::external : InferenceEngineChoice::mlx;
    if (m_panelDuringKeySave)
        enginePanelSelection = *m_panelDuringKeySave;
    setSelectedModelFromHere(store->preferenceString(QStringLiteral("mlx_model"), QString()));
    isSyncingPrefsToUI = false;
    if (!externalAPIKeyInKeyring && !m_keyStorage.isBusy())
        readExternalAPIKeyStorage();
    emit changed();
}

std::optional<QString> LLMsPrefsPaneModel::toolbarStatusText() const
{
    if (mlxIsDownloading && !mlxDownloadProgress.trimmed().isEmpty())
        return mlxDownloadProgress;
    if (mlxModelSwitchInProgress)
        return tr("Switching MLX model…");
    if (mlxBusy)
        return tr("Updating MLX engine…");
    if (mlxToolProbeBusy)
        return tr("Probing MLX tool support…");
    if (m_appState && m_appState->toolAdapterTrainingOverlay())
        return m_appState->toolAdapterTrainingOverlay()->statusLine();
    return std::nullopt;
}

bool LLMsPrefsPaneModel::isToolbarBusy() const
{
    return mlxBusy || mlxModelSwitchInProgress || mlxToolProbeBusy || mlxIsDownloading || fineTuneStatusRunning
        || (m_appState && m_appState->toolAdapterTrainingOverlay());
}

std::optional<double> LLMsPrefsPaneModel::toolbarProgressFraction() const
{
    if (m_appState && m_appState->toolAdapterTrainingOverlay())
        return m_appState->toolAdapterTrainingOverlay()->fractionComplete();
    return std::nullopt;
}

QString LLMsPrefsPaneModel::enginesRefreshIdentity() const
{
    BackendEndpoint* endpoint = m_viewModel ? m_viewModel->backend() : nullptr;
    QString base;
    QString token;
    if (endpoint) {
        if (const std::optional<QUrl> url = baseURLOf(endpoint))
            base = url->toString();
        token = endpointAuthToken(endpoint);
    }
    const quint64 loadToken = m_viewModel ? m_viewModel->preferencesLoadToken() : 0;
    return base + u'|' + token + u'|' + QString::number(loadToken);
}

void LLMsPrefsPaneModel::startEnginesRefresh()
{
    // A run that is replaced stops following its download (the next run takes it up again).
    stopEnginesRefresh();
    m_enginesRefresh.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> refreshing = refreshEnginesTab(token);
        co_await token.task(std::move(refreshing));
        emit enginesRefreshEnded();
    });
}

void LLMsPrefsPaneModel::stopEnginesRefresh()
{
    const bool wasRunning = m_enginesRefresh.isRunning();
    m_enginesRefresh.cancel();
    if (wasRunning && mlxIsDownloading)
        resetMLXDownloadState();
}

QCoro::Task<> LLMsPrefsPaneModel::refreshEnginesTab(CancelToken token)
{
    static constexpr Operation kReads[] = {&LLMsPrefsPaneModel::refreshMLXStatus, &LLMsPrefsPaneModel::refreshMLXModels,
                                           &LLMsPrefsPaneModel::refreshMLXRecommended,
                                           &LLMsPrefsPaneModel::refreshMLXAdapters,
                                           &LLMsPrefsPaneModel::refreshFineTuneStatus};
    for (const Operation read : kReads) {
        QCoro::Task<> reading = (this->*read)(token);
        co_await token.task(std::move(reading));
    }
    toolAdapterPlan = QJsonObject();
    QCoro::Task<> resume = resumeActiveMLXDownload(token);
    co_await token.task(std::move(resume));
}

void LLMsPrefsPaneModel::paneDisappeared()
{
    // A pending reload after a context change never runs once the pane is gone.
    m_contextLengthApplyTask.reset();
    stopEnginesRefresh();
    if (!useExternalBackend || !m_viewModel)
        return;
    const QString normalized = normalizeEngineBaseURL(backendURLField);
    QPointer<PreferencesViewModel> store = m_viewModel;
    // The save outlives the pane: the store owns it.
    auto* holder = new OwnedTask;
    holder->start([store, normalized, holder](CancelToken token) -> QCoro::Task<> {
        if (store) {
            QJsonObject changes{{QStringLiteral("backend_base_url"), normalized}};
            QCoro::Task<bool> saving = store->saveAndWait(token, changes);
            co_await token.task(std::move(saving));
        }
        QTimer::singleShot(0, [holder] { delete holder; });
    });
}

void LLMsPrefsPaneModel::showAlert(const QString& title, const QString& message)
{
    alert.show(title, message);
    emit changed();
    emit alertRequested();
}

void LLMsPrefsPaneModel::dismissAlert()
{
    alert.dismiss();
    emit changed();
}

// MARK: requests

PaneAction::BackendSource LLMsPrefsPaneModel::backendSource()
{
    return [this] { return m_viewModel ? m_viewModel->backend() : nullptr; };
}

bool LLMsPrefsPaneModel::hasBackendAddress() const
{
    BackendEndpoint* endpoint = m_viewModel ? m_viewModel->backend() : nullptr;
    return endpoint && baseURLOf(endpoint);
}

void LLMsPrefsPaneModel::runOperation(Operation operation)
{
    runOperation([this, operation](CancelToken token) { return (this->*operation)(token); });
}

void LLMsPrefsPaneModel::runOperation(std::function<QCoro::Task<>(CancelToken)> operation)
{
    m_operations.run(PaneAction::quietly(std::move(operation)));
}

void LLMsPrefsPaneModel::postActiveModelChanged()
{
    Notifications::post(KavoNotification::activeModelChanged);
}

void LLMsPrefsPaneModel::setSelectedModelFromHere(const QString& path)
{
    if (path == mlxSelectedModel)
        return;
    mlxSelectedModel = path;
    // A change of the selected model refreshes what the fine-tune side knows about it.
    m_followUps.run([this](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<> status = refreshFineTuneStatus(token);
        co_await token.task(std::move(status));
        toolAdapterPlan = QJsonObject();
        emit changed();
        co_return PaneActionEnd::quiet();
    });
}

// MARK: local server status, load and stop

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
    mlxToolStatusWarning = true;
    if (!fallbackWarning.isEmpty()) {
        mlxToolStatusText = fallbackWarning;
    } else if (latest.toObject().value(QStringLiteral("native_tool_calls_ok")) == QJsonValue(true)) {
        mlxToolStatusText = tr("Native tool calls verified for the current MLX server.");
        mlxToolStatusWarning = false;
    } else if (reply.value(QStringLiteral("runtime_stale")) == QJsonValue(true)) {
        mlxToolStatusText =
            tr("MLX server is running with stale model/parser settings; it will be restarted before the next request.");
    } else {
        const QJsonValue ownParser = reply.value(QStringLiteral("parser"));
        const QJsonValue runtimeParser =
            reply.value(QStringLiteral("runtime_fingerprint")).toObject().value(QStringLiteral("parser"));
        const QJsonObject parser = (ownParser.isObject() ? ownParser : runtimeParser).toObject();
        const QString toolParser = stringMember(parser, QStringLiteral("tool_call_parser"));
        const QString source = stringMember(parser, QStringLiteral("source"));
        if (!toolParser.isEmpty()) {
            mlxToolStatusText = tr("Native tool parser: ") + toolParser
                + (source.isEmpty() ? QString() : QStringLiteral(" (") + source + u')') + u'.';
            mlxToolStatusWarning = false;
        } else if (mlxServerRunning || mlxEnabled) {
            mlxToolStatusText = tr("No native tool parser is known for this model yet; XML fallback remains available.");
        } else {
            mlxToolStatusText.clear();
            mlxToolStatusWarning = false;
        }
    }
}

void LLMsPrefsPaneModel::updateResolvedSampling(const QJsonObject& statusReply)
{
    const QJsonValue intended = statusReply.value(QStringLiteral("intended_runtime_fingerprint"));
    const QJsonObject fingerprint =
        (intended.isObject() ? intended : statusReply.value(QStringLiteral("runtime_fingerprint"))).toObject();
    const QJsonObject sampling = fingerprint.value(QStringLiteral("sampling")).toObject();
    resolvedSamplingSource = stringMember(sampling, QStringLiteral("source"));
    const QString effort = m_viewModel ? m_viewModel->preferenceString(QStringLiteral("reasoning_effort"), QString()).toLower()
                                       : QString();
    const bool thinking = fingerprint.value(QStringLiteral("supports_thinking")) != QJsonValue(false)
        && !QStringList{QStringLiteral("off"), QStringLiteral("none"), QStringLiteral("false"), QStringLiteral("0"),
                        QStringLiteral("disabled")}
                .contains(effort);
    const QJsonObject values =
        sampling.value(thinking ? QStringLiteral("thinking_values") : QStringLiteral("non_thinking_values")).toObject();
    resolvedSamplingValues.clear();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isDouble())
            resolvedSamplingValues.insert(it.key(), it.value().toDouble());
    }
    QStringList parts;
    const QList<QPair<QString, QString>> names{{QStringLiteral("temperature"), QStringLiteral("temperature")},
                                               {QStringLiteral("top_p"), QStringLiteral("top P")},
                                               {QStringLiteral("top_k"), QStringLiteral("top K")},
                                               {QStringLiteral("presence_penalty"), QStringLiteral("repetition penalty")}};
    for (const auto& [key, shown] : names) {
        if (!resolvedSamplingValues.contains(key))
            continue;
        const double value = resolvedSamplingValues.value(key);
        if (key == QLatin1String("top_k"))
            parts << shown + u' ' + QString::number(qint64(std::trunc(value)));
        else
            parts << shown + u' ' + llmsFixedDecimals(value, 2).replace(u',', u'.');
    }
    resolvedSamplingText = parts.join(QStringLiteral(", "));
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
    if (mlxVenvInstalled)
        return tr("Installed (v%1)").arg(mlxVersion.isEmpty() ? QStringLiteral("?") : mlxVersion);
    if (mlxStatusKnown)
        return tr("Not installed");
    return tr("Status unavailable");
}

QString LLMsPrefsPaneModel::mlxLocalBaseURL() const
{
    return LocalEngineAddress::inUse(m_viewModel ? m_viewModel->prefs() : QJsonObject());
}

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXStatus(CancelToken token)
{
    mlxStatusFetchError.clear();
    PreferencesViewModel* store = m_viewModel;
    BackendEndpoint* endpoint = store ? store->backend() : nullptr;
    QString waiting;
    if (!store || !endpoint || !baseURLOf(endpoint))
        waiting = tr("Waiting for Python backend URL…");
    else if (endpointAuthToken(endpoint).isEmpty())
        waiting = tr("Waiting for backend authentication…");
    if (!waiting.isEmpty()) {
        mlxStatusKnown = false;
        mlxStatusFetchError = waiting;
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
        mlxStatusKnown = false;
        mlxStatusFetchError = *failure;
    } else {
        const MlxReply status = MlxReply::fromObject(*body, reply.status);
        const QString error = status.string(QStringLiteral("error")).value_or(QString());
        if (!error.trimmed().isEmpty())
            mlxStatusFetchError = error;
        mlxStatusKnown = true;
        mlxVenvInstalled = status.boolean(QStringLiteral("venv_installed")).value_or(false);
        mlxServerRunning = status.boolean(QStringLiteral("server_running")).value_or(false);
        mlxPortConflict = status.boolean(QStringLiteral("port_conflict")).value_or(false);
        mlxPortConflictProcess = status.string(QStringLiteral("port_conflict_process")).value_or(QString());
        mlxVersion = status.string(QStringLiteral("version")).value_or(QString());
        std::optional<QList<QJsonObject>> stack = llmsObjectList(*body, QStringLiteral("mlx_stack"));
        if (!stack)
            stack = llmsObjectList(*body, QStringLiteral("stack"));
        QList<MLXStackPackage> packages;
        for (const QJsonObject& entry : stack.value_or(QList<QJsonObject>())) {
            if (std::optional<MLXStackPackage> package = parseStackPackage(entry))
                packages.append(*package);
        }
        mlxStackPackages = packages;
        setSelectedModelFromHere(m_viewModel->preferenceString(QStringLiteral("mlx_model"), QString()));
        mlxActiveAdapter = m_viewModel->preferenceString(QStringLiteral("mlx_active_adapter"), QString());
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
    reinstallConfirm.show(tr("Reinstall mlx-serve?"),
                          tr("Re-downloads the mlx-serve binary. Your downloaded models are kept. The server restarts "
                             "if a model is selected; large models may need Load model again."),
                          {PaneAlertButton{tr("Reinstall mlx-serve"), QStringLiteral("reinstall"), QMessageBox::AcceptRole},
                           PaneAlertButton{tr("Cancel"), QString(), QMessageBox::RejectRole}});
}

void LLMsPrefsPaneModel::answerReinstallMLXServe(const QString& answer)
{
    reinstallConfirm.dismiss();
    if (answer == QLatin1String("reinstall"))
        reinstallMLXServeInTask();
}

void LLMsPrefsPaneModel::reinstallMLXServeInTask()
{
    reinstallConfirm.dismiss();
    runOperation(&LLMsPrefsPaneModel::reinstallMLXServe);
}

void LLMsPrefsPaneModel::startMLXServerInTask()
{
    if (mlxSelectedModel.isEmpty())
        return;
    const QString path = mlxSelectedModel;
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
    if (!mlxSelectedModel.isEmpty())
        body.insert(QStringLiteral("model"), mlxSelectedModel);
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
    m_preferences.set(m_preferences.nameOf(mlxEnabled), enabled);
}

void LLMsPrefsPaneModel::switchLocalEngine()
{
    if (isSyncingPrefsToUI || useExternalBackend || exoEnabled)
        return;
    runOperation([this, enabled = mlxEnabled](CancelToken token) { return applyLocalEngineToggle(token, enabled); });
}

QCoro::Task<> LLMsPrefsPaneModel::applyLocalEngineToggle(CancelToken token, bool enabled)
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        co_return;
    if (enabled) {
        const QString trimmed = backendURLField.trimmed();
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
    if (!mlxEnabled || useExternalBackend || mlxSelectedModel.isEmpty())
        co_return;
    QCoro::Task<> refreshing = refreshMLXStatus(token);
    co_await token.task(std::move(refreshing));
    if (!mlxVenvInstalled)
        co_return;
    const QString path = mlxSelectedModel;
    QCoro::Task<> loading = loadMLXModel(token, path, tr("Could not load MLX with current context"), false);
    co_await token.task(std::move(loading));
}

// MARK: models and recommendations

QList<MLXLocalModel> LLMsModelsState::parseMLXModelList(const std::optional<QJsonObject>& reply, bool* failed)
{
    if (failed)
        *failed = !reply.has_value();
    QList<MLXLocalModel> models;
    const std::optional<QList<QJsonObject>> entries =
        reply ? llmsObjectList(*reply, QStringLiteral("models")) : std::nullopt;
    for (const QJsonObject& entry : entries.value_or(QList<QJsonObject>())) {
        const QJsonValue path = entry.value(QStringLiteral("path"));
        const QJsonValue display = entry.value(QStringLiteral("display_name"));
        if (path.isString() && display.isString())
            models.append(MLXLocalModel{path.toString(), display.toString()});
    }
    return models;
}

std::optional<MLXRecommendedModel> LLMsModelsState::parseMLXRecommendedModel(const QJsonObject& entry)
{
    const MlxReply reader = MlxReply::fromObject(entry);
    const std::optional<QString> repo = reader.string(QStringLiteral("repo"));
    if (!repo)
        return std::nullopt;
    MLXRecommendedModel model;
    model.repo = *repo;
    model.display = reader.string(QStringLiteral("display")).value_or(*repo);
    model.size = reader.string(QStringLiteral("size")).value_or(QString());
    model.ram = reader.string(QStringLiteral("ram")).value_or(QString());
    model.caps = reader.strings(QStringLiteral("caps")).value_or(QStringList());
    return model;
}

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXModels(CancelToken token)
{
    std::optional<QJsonObject> object;
    if (m_viewModel) {
        QCoro::Task<std::optional<QJsonValue>> asking =
            m_viewModel->requestJSON(token, QStringLiteral("preferences/mlx/models"));
        const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
        if (reply && reply->isObject())
            object = reply->toObject();
    }
    bool failed = false;
    const QList<MLXLocalModel> models = parseMLXModelList(object, &failed);
    mlxModelsLoadFailed = failed;
    if (!failed)
        mlxModels = models;
    emit changed();
}

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXRecommended(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking =
        m_viewModel->requestJSON(token, QStringLiteral("preferences/mlx/recommended"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
    const std::optional<QList<QJsonObject>> list = llmsObjectList(reply, QStringLiteral("recommended"));
    if (!list)
        co_return;
    QList<MLXRecommendedModel> entries;
    for (const QJsonObject& element : *list) {
        if (std::optional<MLXRecommendedModel> entry = parseMLXRecommendedModel(element))
            entries.append(*entry);
    }
    mlxRecommended = entries;
    emit changed();
}

void LLMsPrefsPaneModel::chooseMLXModel(const QString& path)
{
    if (path == mlxSelectedModel)
        return;
    const QString previous = mlxSelectedModel;
    setSelectedModelFromHere(path);
    emit changed();
    runOperation([this, path, previous](CancelToken token) { return switchMLXModel(token, path, previous); });
}

void LLMsPrefsPaneModel::selectRecommendedIndex(int index)
{
    mlxSelectedRecommendedIndex = index;
    emit changed();
}

QCoro::Task<> LLMsPrefsPaneModel::switchMLXModel(CancelToken token, QString newPath, QString previousPath)
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        co_return;
    QJsonObject change{{QStringLiteral("mlx_model"), newPath}};
    QCoro::Task<bool> saving = store->saveAndWait(token, change);
    const bool saved = co_await token.task(std::move(saving));
    if (!saved) {
        setSelectedModelFromHere(previousPath);
        showAlert(tr("Couldn't save model selection"),
                  tr("Kavo couldn't reach the local engine to save your choice. Check that it's running and try again."));
        co_return;
    }
    if (mlxEnabled && !newPath.isEmpty()) {
        QCoro::Task<> loading = loadMLXModel(token, newPath, tr("Model switch failed"), true);
        co_await token.task(std::move(loading));
        postActiveModelChanged();
    } else if (mlxEnabled) {
        QCoro::Task<> stopping = stopMLXServer(token);
        co_await token.task(std::move(stopping));
        postActiveModelChanged();
    } else {
        postActiveModelChanged();
    }
    emit changed();
}

// MARK: downloads

void LLMsPrefsPaneModel::resetMLXDownloadState()
{
    mlxIsDownloading = false;
    mlxDownloadJobId.clear();
    mlxDownloadProgress.clear();
    mlxDownloadBarFraction = 0;
    mlxDownloadBytesLabel.clear();
    emit changed();
}

void LLMsPrefsPaneModel::applyMLXDownloadProgress(const QJsonObject& status, const QString& label)
{
    const MlxReply reply = MlxReply::fromObject(status);
    QString text = reply.string(QStringLiteral("message")).value_or(tr("Downloading…"));
    if (text.isEmpty())
        text = tr("Downloading %1…").arg(label);
    mlxDownloadProgress = text;
    if (const std::optional<double> progress = reply.number(QStringLiteral("progress")))
        mlxDownloadBarFraction = std::clamp(*progress, 0.0, 1.0);
    const qint64 downloaded = reply.int64(QStringLiteral("downloaded_bytes")).value_or(0);
    const std::optional<double> total = reply.number(QStringLiteral("total_bytes"));
    if (total && *total > 0)
        mlxDownloadBytesLabel = formatBytes(downloaded) + QStringLiteral(" / ")
            + formatBytes(reply.int64(QStringLiteral("total_bytes")).value_or(0));
    else if (downloaded > 0)
        mlxDownloadBytesLabel = formatBytes(downloaded) + tr(" downloaded");
    emit changed();
}

void LLMsPrefsPaneModel::downloadSelectedRecommendedModelInTask()
{
    if (mlxSelectedRecommendedIndex < 0 || mlxSelectedRecommendedIndex >= mlxRecommended.size())
        return;
    const MLXRecommendedModel entry = mlxRecommended.at(mlxSelectedRecommendedIndex);
    runOperation([this, entry](CancelToken token) {
        return startMLXDownloadJob(token, QJsonObject{{QStringLiteral("hf_repo"), entry.repo}}, entry.display, QString());
    });
}

QCoro::Task<> LLMsPrefsPaneModel::startMLXDownloadJob(CancelToken token, QJsonObject body, QString label,
                                                      QString fallbackPath)
{
    if (!hasBackendAddress()) {
        showAlert(tr("Download failed"), tr("Could not reach the local engine."));
        co_return;
    }
    mlxIsDownloading = true;
    mlxDownloadJobId.clear();
    mlxDownloadProgress = tr("Starting download…");
    mlxDownloadBarFraction = 0;
    mlxDownloadBytesLabel.clear();
    emit changed();
    QCoro::Task<> running = runMLXDownloadJob(token, body, label, fallbackPath);
    co_await token.task(std::move(running));
    resetMLXDownloadState();
    emit downloadEnded();
}

QCoro::Task<> LLMsPrefsPaneModel::runMLXDownloadJob(CancelToken token, QJsonObject body, QString label,
                                                    QString fallbackPath)
{
    const PaneRequest request{.path = QStringLiteral("preferences/mlx/download"),
                              .body = body,
                              .timeout = kMlxDownloadTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        showAlert(tr("Download failed"), backendFailureText(reply));
        co_return;
    }
    const MlxReply start(reply);
    const std::optional<QString> jobID = start.string(QStringLiteral("job_id"));
    if (start.isTrue(QStringLiteral("ok")) && start.isTrue(QStringLiteral("already_installed"))) {
        const QString path = start.string(QStringLiteral("final_model_path")).value_or(fallbackPath);
        QCoro::Task<> finishing = finishMLXDownload(token, path);
        co_await token.task(std::move(finishing));
        co_return;
    }
    if (!start.isTrue(QStringLiteral("ok")) || !jobID) {
        showAlert(tr("Download failed"), start.string(QStringLiteral("message")).value_or(tr("Unknown error")));
        co_return;
    }
    mlxDownloadJobId = *jobID;
    emit changed();
    QCoro::Task<> following = followMLXDownload(token, *jobID, label);
    co_await token.task(std::move(following));
}

QCoro::Task<> LLMsPrefsPaneModel::followMLXDownload(CancelToken token, QString jobID, QString label)
{
    mlxDownloadProgress = tr("Downloading…");
    emit changed();
    // A tracker whose replies stop making sense (no reply at all for a long stretch) counts as lost.
    int unreadable = 0;
    constexpr int kUnreadableLimit = 60;
    while (!token.isCancelled() && m_viewModel) {
        const QString path = QStringLiteral("preferences/mlx/download/status/") + pathIDOrInvalid(jobID.trimmed());
        QCoro::Task<std::optional<QJsonValue>> asking = m_viewModel->requestJSON(token, path);
        const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
        if (reply && reply->isObject()) {
            unreadable = 0;
            const QJsonObject object = reply->toObject();
            applyMLXDownloadProgress(object, label);
            const MlxReply status = MlxReply::fromObject(object);
            const QString word = status.string(QStringLiteral("status")).value_or(QString());
            const QString message = status.string(QStringLiteral("message")).value_or(QString());
            if (word == QLatin1String("completed")) {
                mlxDownloadBarFraction = 1.0;
                emit changed();
                const QString finalPath = status.string(QStringLiteral("final_model_path")).value_or(QString());
                if (!finalPath.isEmpty()) {
                    QCoro::Task<> finishing = finishMLXDownload(token, finalPath);
                    co_await token.task(std::move(finishing));
                } else if (!message.isEmpty()) {
                    showAlert(tr("Download failed"), message);
                }
                co_return;
            }
            if (word == QLatin1String("failed") || word == QLatin1String("error")) {
                const QString failure = status.string(QStringLiteral("message")).value_or(tr("Download failed."));
                if (!failure.isEmpty())
                    showAlert(tr("Download failed"), failure);
                co_return;
            }
            if (word == QLatin1String("cancelled"))
                co_return;
            if (word == QLatin1String("unknown")) {
                showAlert(tr("Download interrupted"), message.isEmpty() ? kTrackerLostText : message);
                co_return;
            }
        } else if (++unreadable >= kUnreadableLimit) {
            showAlert(tr("Download interrupted"), kTrackerLostText);
            co_return;
        }
        co_await token.sleep(m_downloadPollInterval);
    }
}

QCoro::Task<> LLMsPrefsPaneModel::finishMLXDownload(CancelToken token, QString path)
{
    QCoro::Task<> refreshing = refreshMLXModels(token);
    co_await token.task(std::move(refreshing));
    if (!path.isEmpty())
        setSelectedModelFromHere(path);
    if (path.isEmpty())
        showAlert(tr("Model downloaded"),
                  tr("Download finished, but the model path could not be resolved. Check Settings → Models."));
    else
        showAlert(tr("Model downloaded"),
                  tr("Downloaded. It's selected in the menu above — click Load model when you're ready. Downloads do not "
                     "switch the active chat model automatically."));
}

QCoro::Task<> LLMsPrefsPaneModel::cancelMLXDownload(CancelToken token)
{
    const QString jobID = mlxDownloadJobId.trimmed();
    if (jobID.isEmpty())
        co_return;
    const PaneRequest request{.path = QStringLiteral("preferences/mlx/download/cancel"),
                              .id = jobID,
                              .timeout = kMlxDownloadTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    co_await token.task(std::move(sending));
}

QCoro::Task<> LLMsPrefsPaneModel::resumeActiveMLXDownload(CancelToken token)
{
    if (mlxIsDownloading || !m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking =
        m_viewModel->requestJSON(token, QStringLiteral("preferences/mlx/download/active"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
    const std::optional<QList<QJsonObject>> jobs = llmsObjectList(reply, QStringLiteral("jobs"));
    if (!jobs || jobs->isEmpty() || mlxIsDownloading)
        co_return;
    const QJsonObject job = jobs->first();
    const MlxReply reader = MlxReply::fromObject(job);
    const QString jobID = reader.string(QStringLiteral("job_id")).value_or(QString()).trimmed();
    if (jobID.isEmpty())
        co_return;
    const QString repo = reader.string(QStringLiteral("hf_repo")).value_or(QString());
    QString label;
    for (const MLXRecommendedModel& entry : std::as_const(mlxRecommended)) {
        if (entry.repo.compare(repo, Qt::CaseInsensitive) == 0) {
            label = entry.display;
            break;
        }
    }
    if (label.isEmpty())
        label = repo;
    if (label.isEmpty())
        label = QStringLiteral("model");
    mlxIsDownloading = true;
    mlxDownloadJobId = jobID;
    applyMLXDownloadProgress(job, label);
    QCoro::Task<> following = followMLXDownload(token, jobID, label);
    co_await token.task(std::move(following));
    resetMLXDownloadState();
    emit downloadEnded();
}

// MARK: install from the hub

void LLMsPrefsPaneModel::setCustomHfInput(const QString& text)
{
    if (text == customHfInput)
        return;
    customHfInput = text;
    if (text.trimmed() != customHfPreflightCheckedInput)
        customHfPreflight.reset();
    emit changed();
}

bool LLMsModelsState::preflightPasses(const QJsonObject& result)
{
    const MlxReply reader = MlxReply::fromObject(result);
    const QStringList blockers = reader.strings(QStringLiteral("blockers")).value_or(QStringList());
    return blockers.isEmpty() && reader.isTrue(QStringLiteral("ok"));
}

bool LLMsModelsState::preflightHasWarnings(const QJsonObject& result)
{
    return !MlxReply::fromObject(result).strings(QStringLiteral("warnings")).value_or(QStringList()).isEmpty();
}

void LLMsPrefsPaneModel::showDownloadBlockedAlert(const std::optional<QJsonObject>& result)
{
    QStringList blockers;
    if (result)
        blockers = MlxReply::fromObject(*result).strings(QStringLiteral("blockers")).value_or(QStringList());
    showAlert(tr("Cannot download"),
              blockers.isEmpty() ? tr("Compatibility check did not pass. Run Check compatibility again.")
                                 : blockers.join(QStringLiteral("\n\n")));
}

void LLMsPrefsPaneModel::downloadCustomHFModelInTask(bool acknowledgeWarnings)
{
    runOperation([this, acknowledgeWarnings](CancelToken token) { return downloadCustomHFModel(token, acknowledgeWarnings); });
}

QCoro::Task<> LLMsPrefsPaneModel::checkCustomHFCompatibility(CancelToken token)
{
    const QString trimmed = customHfInput.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (!hasBackendAddress()) {
        showAlert(tr("Compatibility check failed"), tr("Could not reach the local engine."));
        emit preflightEnded();
        co_return;
    }
    QCoro::Task<> checking =
        m_preflight.during(token, [this, trimmed](CancelToken token) { return preflightCustomHF(token, trimmed); });
    co_await token.task(std::move(checking));
    emit preflightEnded();
}

QCoro::Task<> LLMsPrefsPaneModel::preflightCustomHF(CancelToken token, QString trimmed)
{
    const PaneRequest request{.path = QStringLiteral("preferences/mlx/preflight"),
                              .body = QJsonObject{{QStringLiteral("url"), trimmed}},
                              .timeout = kMlxDownloadTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        showAlert(tr("Compatibility check failed"), backendFailureText(reply));
        co_return;
    }
    const MlxReply result(reply);
    if (result.hasErrorStatus() && result.isEmpty()) {
        showAlert(tr("Compatibility check failed"), tr("Could not reach the local engine."));
        co_return;
    }
    customHfPreflight = result.object();
    customHfPreflightCheckedInput = trimmed;
    emit changed();
    const QStringList blockers = result.strings(QStringLiteral("blockers")).value_or(QStringList());
    if (result.httpStatus() == 429 && blockers.isEmpty()) {
        QString message = result.string(QStringLiteral("message")).value_or(QString());
        if (message.isEmpty())
            message = tr("Too many checks in a short time. Wait a moment and try again.");
        showAlert(tr("Compatibility check failed"), message);
    }
    const QString canonical = result.string(QStringLiteral("canonical_path")).value_or(QString());
    if (result.isTrue(QStringLiteral("already_installed")) && !canonical.isEmpty()) {
        QCoro::Task<> refreshing = refreshMLXModels(token);
        co_await token.task(std::move(refreshing));
        setSelectedModelFromHere(canonical);
    }
}

QCoro::Task<> LLMsPrefsPaneModel::downloadCustomHFModel(CancelToken token, bool acknowledgeWarnings)
{
    const QString trimmed = customHfInput.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (!customHfPreflight || customHfPreflightCheckedInput != trimmed) {
        QCoro::Task<> checking = checkCustomHFCompatibility(token);
        co_await token.task(std::move(checking));
        if (!customHfPreflight) {
            showDownloadBlockedAlert(std::nullopt);
            co_return;
        }
    }
    const QJsonObject result = *customHfPreflight;
    if (!preflightPasses(result)) {
        showDownloadBlockedAlert(result);
        co_return;
    }
    const MlxReply reader = MlxReply::fromObject(result);
    if (preflightHasWarnings(result) && !acknowledgeWarnings) {
        const QStringList warnings = reader.strings(QStringLiteral("warnings")).value_or(QStringList());
        QString detail = warnings.join(QStringLiteral("\n\n"));
        if (warnings.isEmpty())
            detail = tr("Click Download anyway to proceed after reviewing the warnings above.");
        showAlert(tr("Review warnings first"), detail);
        co_return;
    }
    const QString canonical = reader.string(QStringLiteral("canonical_path")).value_or(QString());
    if (reader.isTrue(QStringLiteral("already_installed"))) {
        QCoro::Task<> finishing = finishMLXDownload(token, canonical);
        co_await token.task(std::move(finishing));
        co_return;
    }
    const QString repo = reader.string(QStringLiteral("hf_repo")).value_or(QString());
    if (repo.isEmpty()) {
        showDownloadBlockedAlert(result);
        co_return;
    }
    QJsonObject body{{QStringLiteral("hf_repo"), repo}};
    if (acknowledgeWarnings)
        body.insert(QStringLiteral("acknowledge_warnings"), true);
    const QString revision = reader.string(QStringLiteral("revision")).value_or(QString());
    if (!revision.isEmpty())
        body.insert(QStringLiteral("revision"), revision);
    QCoro::Task<> starting = startMLXDownloadJob(token, body, repo, canonical);
    co_await token.task(std::move(starting));
}

// MARK: adapters (read side)

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXAdapters(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking = m_viewModel->requestJSON(token, QStringLiteral("fine-tune/adapters"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
    const std::optional<QList<QJsonObject>> list = llmsObjectList(reply, QStringLiteral("adapters"));
    if (!list)
        co_return;
    QList<MLXAdapter> adapters;
    for (const QJsonObject& element : *list) {
        const MlxReply adapter = MlxReply::fromObject(element);
        if (const std::optional<QString> name = adapter.string(QStringLiteral("name")))
            adapters.append(MLXAdapter{*name, adapter.string(QStringLiteral("created")).value_or(QString())});
    }
    mlxAdapters = adapters;
    emit changed();
}

QCoro::Task<> LLMsPrefsPaneModel::refreshFineTuneStatus(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<BackendReply> asking = m_viewModel->requestData(token, QStringLiteral("fine-tune/status"), "GET", {},
                                                                std::nullopt, kFineTuneStatusTimeout);
    const BackendReply reply = co_await token.task(std::move(asking));
    const std::optional<QJsonObject> body = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (reply.status == 200 && body)
        fineTuneStatusRunning = MlxReply::fromObject(*body).isTrue(QStringLiteral("running"));
    else if (!m_appState || !m_appState->toolAdapterTrainingOverlay())
        fineTuneStatusRunning = false;
    emit changed();
}

void LLMsPrefsPaneModel::reloadAfterToolAdapterTraining(const QVariantMap& userInfo)
{
    const QString newName = userInfo.value(QStringLiteral("adapter_name")).toString().trimmed();
    const bool applied = userInfo.value(QStringLiteral("applied")).typeId() == QMetaType::Bool
        && userInfo.value(QStringLiteral("applied")).toBool();
    runOperation([this, newName, applied](CancelToken token) -> QCoro::Task<> {
        isSyncingPrefsToUI = true;
        PreferencesViewModel* store = m_viewModel;
        if (store && store->backend()) {
            store->loadPreferences(store->backend());
            if (store->isLoading())
                co_await token.signal(store, &PreferencesViewModel::loadFinished);
        }
        QCoro::Task<> adapters = refreshMLXAdapters(token);
        co_await token.task(std::move(adapters));
        const QString active =
            m_viewModel ? m_viewModel->preferenceString(QStringLiteral("mlx_active_adapter"), QString()) : QString();
        if (applied && !newName.isEmpty() && newName != active) {
            QCoro::Task<> applying = applyMLXAdapter(token, newName);
            co_await token.task(std::move(applying));
            mlxActiveAdapter = newName;
        } else {
            mlxActiveAdapter = active;
        }
        QCoro::Task<> status = refreshMLXStatus(token);
        co_await token.task(std::move(status));
        QCoro::Task<> fineTune = refreshFineTuneStatus(token);
        co_await token.task(std::move(fineTune));
        toolAdapterPlan = QJsonObject();
        isSyncingPrefsToUI = false;
        emit changed();
    });
}
