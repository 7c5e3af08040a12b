#include "settings/LLMsPrefsPaneModel.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "platform/Notifications.h"
#include "settings/LLMsObjectList.h"

#include <QJsonValue>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <utility>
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

std::optional<QList<QJsonObject>> llmsObjectList(const std::optional<QJsonValue>& reply, const QString& key)
{
    if (!reply || !reply->isObject())
        return std::nullopt;
    return llmsObjectList(reply->toObject(), key);
}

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
    , m_localServer({&localServer.mlxBusy, nullptr, nullptr}, backendSource(), this)
    , m_modelSwitch({&models.mlxModelSwitchInProgress, nullptr, nullptr}, backendSource(), this)
    , m_exoConnect({&engineChoice.exoConnectBusy, nullptr, nullptr}, backendSource(), this)
    , m_preflight({&models.customHfPreflightBusy, nullptr, nullptr}, backendSource(), this)
    , m_operations({}, backendSource(), this, PaneAction::Overlap::Allowed)
    , m_followUps({}, backendSource(), this, PaneAction::Overlap::Allowed)
    , m_externalCheck({&engineChoice.externalCheckBusy, &engineChoice.externalCheckMessage, nullptr}, backendSource(),
                      this)
    , m_trainingPlan({&adapters.toolAdapterPlanBusy, nullptr, nullptr}, backendSource(), this)
    , m_toolProbe({&localServer.mlxToolProbeBusy, nullptr, nullptr}, backendSource(), this)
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
            if (m_viewModel && !m_viewModel->isLoading() && !models.mlxModelSwitchInProgress)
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
                 &LLMsPrefsPaneModel::switchExternalBackend, engineChoice.useExternalBackend);
    engineSwitch({QStringLiteral("mlx_enabled"), false, tr("Use local engine")}, &LLMsPrefsPaneModel::switchLocalEngine,
                 localServer.mlxEnabled);
    PreferenceDeclaration exo{QStringLiteral("inference_engine"), false, tr("Use Exo engine")};
    exo.name = QStringLiteral("inference_engine.exo");
    exo.readStore = [](const PreferencesViewModel& store) {
        return QJsonValue(store.preferenceString(QStringLiteral("inference_engine"), QString()) == QLatin1String("exo"));
    };
    engineSwitch(exo, &LLMsPrefsPaneModel::switchExo, engineChoice.exoEnabled);
    PreferenceDeclaration exoAddress{QStringLiteral("exo_backend_base_url"), exoDefaultBaseURL(), QString()};
    exoAddress.read = [](const QJsonValue& stored) {
        return stored.isString() && !stored.toString().isEmpty() ? stored : QJsonValue(QJsonValue::Undefined);
    };
    m_preferences.add(exoAddress, engineChoice.exoBackendURLField);
    shown(QStringLiteral("exo_model"), QString(), engineChoice.exoModel);
    shown(QStringLiteral("backend_base_url"), QString(), engineChoice.backendURLField);
    shown(QStringLiteral("backend_api_key_set"), false, engineChoice.externalAPIKeySet);
    // The window asks the backend for the model to name: it is told once the choice has landed.
    m_preferences.add({QStringLiteral("external_model"), QString(), QString(), PreferenceDeclaration::Saving::Awaited,
                       QString(), [this] { postActiveModelChanged(); }},
                      engineChoice.externalModel);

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
    m_preferences.add(sampling, parameters.automaticSampling);
    QList<LLMsSliderDescription> sliders = modelParameterSliders() + researchSliders();
    sliders.append(dreamingThresholdSlider());
    for (const LLMsSliderDescription& slider : std::as_const(sliders)) {
        PreferenceDeclaration declaration{slider.key, slider.fallback, slider.label};
        declaration.read = [slider](const QJsonValue& stored) { return QJsonValue(sliderValueForStored(slider, stored)); };
        // Every position the slider reports is saved.
        declaration.savesEveryValue = true;
        if (slider.savesInteger)
            declaration.write = [](const QJsonValue& value) { return QJsonValue(qint64(std::trunc(value.toDouble()))); };
        m_preferences.add(declaration, slider.field(*this));
    }
    for (const LLMsSwitchDescription& researchSwitch : researchSwitches())
        m_preferences.add(researchSwitch.declaration, researchSwitch.field(*this));

    // The critics' sections travel back whole, keys this pane does not know included.
    const auto critic = [this](const QString& section, const QString& key, bool fallback, const QString& label,
                               bool& field) {
        PreferenceDeclaration declaration{key, fallback, label};
        declaration.section = section;
        declaration.sectionWrite = PreferenceDeclaration::SectionWrite::WholeSection;
        m_preferences.add(declaration, field);
    };
    critic(QStringLiteral("_config_subagent"), QStringLiteral("handoff_critic_enabled"), false,
           tr("Handoff critic (delegate_task)"), memoryRecall.handoffCriticSubagentEnabled);
    critic(QStringLiteral("_config_utility"), QStringLiteral("enabled"), true, QString(),
           memoryRecall.utilityModelEnabled);
    critic(QStringLiteral("_config_utility"), QStringLiteral("completion_critic_enabled"), false,
           tr("Completion critic (utility model)"), memoryRecall.completionCriticEnabled);
    PreferenceDeclaration profile{QStringLiteral("memory_retrieval_profile"), QStringLiteral("conservative"),
                                  tr("Past conversations")};
    profile.choices = {QStringLiteral("conservative"), QStringLiteral("balanced")};
    profile.read = [](const QJsonValue& stored) {
        return stored.isString() ? QJsonValue(stored.toString().toLower()) : QJsonValue(QJsonValue::Undefined);
    };
    m_preferences.add(profile, memoryRecall.memoryRetrievalProfile);
    declareMemoryStrictness();
    m_preferences.add({QStringLiteral("memory_semantic_search_enabled"), true, tr("Smarter search across past chats")},
                      memoryRecall.memorySemanticSearchEnabled);
    m_preferences.add({QStringLiteral("dreaming_enabled"), false, tr("Background promotion (Dreaming)")},
                      memoryRecall.dreamingEnabled);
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
    m_preferences.add(simple, memoryRecall.memorySimpleStrictness);
    PreferenceDeclaration gate{key, false, tr("Require structured consolidation before merging to memory")};
    gate.name = QStringLiteral("memory_consolidation_gated");
    gate.readStore = [stored, gatedValue](const PreferencesViewModel& store) {
        return QJsonValue(stored(store) == gatedValue);
    };
    m_preferences.add(gate, memoryRecall.memoryConsolidationGated);
    m_preferences.saveTogether({key, gate.name}, [this, key, gatedValue] {
        return QJsonObject{
            {key, memoryRecall.memoryConsolidationGated ? gatedValue : memoryRecall.memorySimpleStrictness}};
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
        engineChoice.backendURLField = *m_addressDuringSwitch;
    const QString engine = store->preferenceString(QStringLiteral("inference_engine"), QString());
    if (engineChoice.exoEnabled)
        engineChoice.enginePanelSelection = InferenceEngineChoice::exo;
    else if (engine == QLatin1String("external"))
        engineChoice.enginePanelSelection = InferenceEngineChoice::external;
    else
        engineChoice.enginePanelSelection =
            engineChoice.useExternalBackend ? InferenceEngineChoice::external : InferenceEngineChoice::mlx;
    if (m_panelDuringKeySave)
        engineChoice.enginePanelSelection = *m_panelDuringKeySave;
    setSelectedModelFromHere(store->preferenceString(QStringLiteral("mlx_model"), QString()));
    isSyncingPrefsToUI = false;
    if (!engineChoice.externalAPIKeyInKeyring && !m_keyStorage.isBusy())
        readExternalAPIKeyStorage();
    emit changed();
}

std::optional<QString> LLMsPrefsPaneModel::toolbarStatusText() const
{
    if (models.mlxIsDownloading && !models.mlxDownloadProgress.trimmed().isEmpty())
        return models.mlxDownloadProgress;
    if (models.mlxModelSwitchInProgress)
        return tr("Switching MLX model…");
    if (localServer.mlxBusy)
        return tr("Updating MLX engine…");
    if (localServer.mlxToolProbeBusy)
        return tr("Probing MLX tool support…");
    if (m_appState && m_appState->toolAdapterTrainingOverlay())
        return m_appState->toolAdapterTrainingOverlay()->statusLine();
    return std::nullopt;
}

bool LLMsPrefsPaneModel::isToolbarBusy() const
{
    return localServer.mlxBusy || models.mlxModelSwitchInProgress || localServer.mlxToolProbeBusy
        || models.mlxIsDownloading || adapters.fineTuneStatusRunning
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
    if (wasRunning && models.mlxIsDownloading)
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
    adapters.toolAdapterPlan = QJsonObject();
    QCoro::Task<> resume = resumeActiveMLXDownload(token);
    co_await token.task(std::move(resume));
}

void LLMsPrefsPaneModel::paneDisappeared()
{
    // A pending reload after a context change never runs once the pane is gone.
    m_contextLengthApplyTask.reset();
    stopEnginesRefresh();
    if (!engineChoice.useExternalBackend || !m_viewModel)
        return;
    const QString normalized = normalizeEngineBaseURL(engineChoice.backendURLField);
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
    if (path == models.mlxSelectedModel)
        return;
    models.mlxSelectedModel = path;
    // A change of the selected model refreshes what the fine-tune side knows about it.
    m_followUps.run([this](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<> status = refreshFineTuneStatus(token);
        co_await token.task(std::move(status));
        adapters.toolAdapterPlan = QJsonObject();
        emit changed();
        co_return PaneActionEnd::quiet();
    });
}
