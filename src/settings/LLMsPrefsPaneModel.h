#pragma once

#include "app/BackendReply.h"
#include "app/DeclaredPreferences.h"
#include "app/PaneAction.h"
#include "app/PaneAlert.h"
#include "platform/OwnedTask.h"
#include "settings/LLMsAdaptersState.h"
#include "settings/LLMsEngineChoiceState.h"
#include "settings/LLMsLocalServerState.h"
#include "settings/LLMsMemoryRecallState.h"
#include "settings/LLMsModelsState.h"
#include "settings/LLMsParametersState.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class LLMsPrefsPaneModel;
class PreferencesViewModel;

// The pane's tabs, in order.
enum class LLMPrefsPrimaryTab { engines, parameters, memoryRecall };

QString llmPrefsTabRawValue(LLMPrefsPrimaryTab tab);
QString llmPrefsTabLabel(LLMPrefsPrimaryTab tab);

// The Exo default address.
QString exoDefaultBaseURL();
// Trimmed; "http://" in front when the text has no http or https scheme (either case).
QString normalizeEngineBaseURL(const QString& text);
// `value` with `decimals` digits after the point, as printf writes it.
QString llmsFixedDecimals(double value, int decimals);

// One slider of the Parameters and Memory tabs: its state field, bounds, step, the preference
// key it saves (as a whole number or as a double), how its value reads, and which stored values
// it takes (any other, or none, shows `fallback`; a taken one is stepped and held in the bounds).
struct LLMsSliderDescription
{
    enum class ValueText { compactCount, twoDecimals, wholeNumber };
    // A stored zero is the number 0 or the text "0".
    enum class Takes { fromLower, aboveLower, aboveLowerOrStoredZero, withinBounds, anyNumber };
    QString label;
    // The state field in the model's part that holds the value.
    double& (*field)(LLMsPrefsPaneModel& model) = nullptr;
    double lower = 0;
    double upper = 1;
    double step = 1;
    QString key;
    bool savesInteger = false;
    ValueText valueText = ValueText::wholeNumber;
    QString caption;
    Takes takes = Takes::anyNumber;
    double fallback = 0;
};

// One plain stored switch of a tab, declared once, and the state field that shows it.
struct LLMsSwitchDescription
{
    PreferenceDeclaration declaration;
    bool& (*field)(LLMsPrefsPaneModel& model) = nullptr;
};

// The state and operations of the Models pane ("llms"). It lives as long as the pane; the
// widgets only show it and forward the user's actions, so every task belongs to this object.
// Each topic's fields live in a part of its own that this object owns, which the pane's sections
// read and write through it (`model.localServer.mlxEnabled`).
class LLMsPrefsPaneModel : public QObject
{
    Q_OBJECT
public:
    // Requests go to the store's backend; `appState` holds the training overlay the strip mirrors.
    LLMsPrefsPaneModel(PreferencesViewModel* viewModel, AppState* appState, QObject* parent = nullptr);
    ~LLMsPrefsPaneModel() override;

    AppState* appState() const;

    // --- pane spine -------------------------------------------------------------------------
    void loadFromPreferences();
    std::optional<QString> toolbarStatusText() const;
    bool isToolbarBusy() const;
    std::optional<double> toolbarProgressFraction() const;
    // Runs the Engines tab's refresh sequence (replacing a running one); `stopEnginesRefresh`
    // cancels it, which also stops following a resumed download.
    void startEnginesRefresh();
    void stopEnginesRefresh();
    bool isEnginesRefreshRunning() const { return m_enginesRefresh.isRunning(); }
    // What the Engines refresh is bound to: base URL, token and the store's load token.
    QString enginesRefreshIdentity() const;
    void paneDisappeared();
    // The pane's one message alert (`alert`): shown until the user closes it.
    void showAlert(const QString& title, const QString& message);
    void dismissAlert();
    // The stored preferences the pane shows, each declared once; the tabs make their controls
    // from them.
    DeclaredPreferences& preferences() { return m_preferences; }
    const DeclaredPreferences& preferences() const { return m_preferences; }

    // --- engine choice (local server, Exo, external API) ---------------------------------------
    // "Use external API" / "Use Exo engine" set as their switches set them (through their
    // declarations, which run the switch of engines).
    void useExternalBackendChanged(bool enabled);
    void exoEnabledChanged(bool enabled);
    void submitExternalBaseURL();
    void submitExoBaseURL();
    void submitExoModel();
    void connectExoInTask();
    // The external API's key (a secret: sent once, never read back), its model and the check.
    void submitExternalAPIKey(const QString& key);
    void clearExternalAPIKey();
    // The user edits the key the backend refused: its words go.
    void dismissExternalAPIKeyRefusal();
    // Asks the backend where it keeps the keys (externalAPIKeyInKeyring).
    void readExternalAPIKeyStorage();
    void chooseExternalModel(const QString& model);
    // Checks the address with `typedKey` when one is given, else with the stored key. A typed
    // key is saved only once the check passes (externalAPIKeyChecked); one that fails leaves the
    // stored key in use.
    void checkExternalConnectionInTask(const QString& typedKey = QString());

    // --- parameters and research limits ------------------------------------------------------
    static QList<LLMsSliderDescription> modelParameterSliders();
    static QList<LLMsSliderDescription> researchSliders();
    static LLMsSliderDescription dreamingThresholdSlider();
    static QList<LLMsSwitchDescription> researchSwitches();
    static QString sliderValueText(const LLMsSliderDescription& description, double value);
    // A slider of either tab reported `proposed`: stepped, stored and saved under its key.
    void commitSlider(const LLMsSliderDescription& description, double proposed);
    void scheduleContextApply();
    bool hasPendingContextApply() const;
    void applyContextWindowInTask();
    bool canApplyContextWindow() const;
    QString activeLocalModelPath() const;
    void automaticSamplingChanged(bool isOn);
    QString resolvedSamplingLine() const;

    // --- critics and memory recall ------------------------------------------------------------
    void applyBalancedRecallPreset();
    QString guardRetryBudgetText() const;
    // The strictness picker's choice, which turns the consolidation gate off.
    void setSimpleStrictnessByUser(const QString& strictness);
    // The Balanced recall preset's confirmation (`balancedRecallConfirm`) and its answer.
    void askForBalancedRecall();
    void answerBalancedRecall(const QString& answer);
    void openMemoryAtlas();
    void openKnowledgeLibrary();

    // --- adapters and the training sheet -------------------------------------------------------
    // Asks the backend for the plan of a run on the selected model, then shows the sheet.
    void openToolAdapterTrainSheetInTask();
    void closeToolAdapterTrainSheet();
    // The user's choice in the adapter list; the empty name turns the adapter off.
    void applyMLXAdapterByUser(const QString& name);

    // --- local server (status, load, stop, install, probe, toggle) ----------------------------
    void applyToolCallStatus(const QJsonObject& reply);
    void updateResolvedSampling(const QJsonObject& statusReply);
    QString mlxServeStatusText() const;
    // This user's local server address as the backend names it (another user's engine on the
    // same computer has another); the usual one until the preferences are loaded.
    QString mlxLocalBaseURL() const;
    // Why a status reply of the local server does not count (its body not a JSON object, or the
    // store gone meanwhile); nothing for a readable 200.
    static std::optional<QString> mlxStatusFailureText(const BackendReply& reply, bool readable, bool storeKept);
    // The reinstall's confirmation (`reinstallConfirm`) and its answer.
    void askToReinstallMLXServe();
    void answerReinstallMLXServe(const QString& answer);
    void reinstallMLXServeInTask();
    void startMLXServerInTask();
    // One tool-call probe at a time, busy (`mlxToolProbeBusy`) until it ends with operationEnded().
    void probeMLXToolCallsInTask();
    // The local-engine switch set as the switch sets it.
    void setMlxEnabledByUser(bool enabled);

    // --- models and recommendations -----------------------------------------------------------
    // The user's choice in the "Active Model" menu.
    void chooseMLXModel(const QString& path);
    void selectRecommendedIndex(int index);

    // --- downloads ---------------------------------------------------------------------------
    void downloadSelectedRecommendedModelInTask();
    void applyMLXDownloadProgress(const QJsonObject& status, const QString& label);
    void resetMLXDownloadState();

    // --- install from the hub ----------------------------------------------------------------
    void setCustomHfInput(const QString& text);
    void downloadCustomHFModelInTask(bool acknowledgeWarnings);
    void showDownloadBlockedAlert(const std::optional<QJsonObject>& result);

    // --- adapters (read side) -----------------------------------------------------------------
    // The reaction to "kavo.toolAdapterTrainingFinished" (its user info).
    void reloadAfterToolAdapterTraining(const QVariantMap& userInfo);

    // --- the awaitable operations (each takes the token of the task that runs it) -------------
    // One of them that takes only its token, run for the user beside any others; each run ends
    // with operationEnded().
    using Operation = QCoro::Task<> (LLMsPrefsPaneModel::*)(CancelToken token);
    void runOperation(Operation operation);
    QCoro::Task<> refreshEnginesTab(CancelToken token);
    QCoro::Task<> refreshMLXStatus(CancelToken token);
    QCoro::Task<> loadMLXModel(CancelToken token, QString modelPath, QString failureTitle, bool isModelSwitch);
    QCoro::Task<> stopMLXServer(CancelToken token);
    QCoro::Task<> installMLXServe(CancelToken token);
    QCoro::Task<> reinstallMLXServe(CancelToken token);
    QCoro::Task<> removeMLXServe(CancelToken token);
    QCoro::Task<> applyLocalEngineToggle(CancelToken token, bool enabled);
    QCoro::Task<> reloadLocalEngine(CancelToken token);
    QCoro::Task<> refreshMLXModels(CancelToken token);
    QCoro::Task<> refreshMLXRecommended(CancelToken token);
    QCoro::Task<> switchMLXModel(CancelToken token, QString newPath, QString previousPath);
    QCoro::Task<> startMLXDownloadJob(CancelToken token, QJsonObject body, QString label, QString fallbackPath);
    QCoro::Task<> finishMLXDownload(CancelToken token, QString path);
    QCoro::Task<> cancelMLXDownload(CancelToken token);
    QCoro::Task<> resumeActiveMLXDownload(CancelToken token);
    QCoro::Task<> checkCustomHFCompatibility(CancelToken token);
    QCoro::Task<> downloadCustomHFModel(CancelToken token, bool acknowledgeWarnings);
    QCoro::Task<> refreshMLXAdapters(CancelToken token);
    QCoro::Task<> refreshFineTuneStatus(CancelToken token);
    QCoro::Task<> applyMLXAdapter(CancelToken token, QString name);
    QCoro::Task<> submitToolAdapterTraining(CancelToken token);
    // The engine switches' saves, run by their declarations once the field shows the change.
    void switchExternalBackend();
    void switchExo();
    void switchLocalEngine();
    QCoro::Task<> applyExternalBackend(CancelToken token, bool enabled);
    QCoro::Task<> switchToExo(CancelToken token, QString baseURL);
    QCoro::Task<> switchToLocalServer(CancelToken token);
    QCoro::Task<> connectExo(CancelToken token, bool runProbe);
    QCoro::Task<> applyContextWindow(CancelToken token, bool userInitiated);

    // Seconds between download status requests (tests shorten it).
    void setDownloadPollInterval(std::chrono::milliseconds interval) { m_downloadPollInterval = interval; }

    // --- state (read by the view; the fields of the pane) --------------------------------------
    // Each topic's fields.
    LLMsEngineChoiceState engineChoice;
    LLMsParametersState parameters;
    LLMsMemoryRecallState memoryRecall;
    LLMsLocalServerState localServer;
    LLMsModelsState models;
    LLMsAdaptersState adapters;
    LLMPrefsPrimaryTab llmPrefsTab = LLMPrefsPrimaryTab::engines;
    bool isSyncingPrefsToUI = false;
    // The one message alert the sections share, and its parts by the pane's own names.
    PaneAlert alert;
    const QString& installAlertTitle = alert.title;
    const QString& installAlertMessage = alert.text;
    const bool& showInstallAlert = alert.shown;


signals:
    // Any field changed; the view redraws from the fields.
    void changed();
    void alertRequested();
    // Ends of operations, for tests and the view.
    void mlxStatusRefreshed();
    void downloadEnded();
    void preflightEnded();
    void enginesRefreshEnded();
    void operationEnded();
    void exoConnectEnded();
    void externalCheckEnded();
    // The backend did not take the API key sent (as sent, trimmed): the view puts it back.
    void externalAPIKeyRefused(const QString& key);
    // The key typed for a check (trimmed) passed it and is being saved: the view lets it go.
    void externalAPIKeyChecked(const QString& key);
    void contextApplyEnded();
    void trainSheetRequested();

private:
    void declarePreferences();
    void declareMemoryStrictness();
    // What a slider shows for the value stored under its key (undefined: none).
    static double sliderValueForStored(const LLMsSliderDescription& description, const QJsonValue& stored);
    // The store's backend, read at each request.
    PaneAction::BackendSource backendSource();
    // Requests go to the backend's current address at once, without waiting for it; nothing is
    // sent without one.
    bool hasBackendAddress() const;
    // Runs one of the user's operations beside any others; it ends with operationEnded().
    void runOperation(std::function<QCoro::Task<>(CancelToken)> operation);
    // An engine switch puts its engine's address in the external API's field; the connection
    // check's line goes when it spoke of another address.
    void showEngineAddress(const QString& url);
    QCoro::Task<> probeMLXToolCalls(CancelToken token);
    // The local server's load of `modelPath`, a failure shown under `failureTitle`, then its status read again.
    QCoro::Task<> sendLoadModel(CancelToken token, QString modelPath, QString failureTitle);
    // A download job started and followed, and one followed to its end; the caller resets the row.
    QCoro::Task<> runMLXDownloadJob(CancelToken token, QJsonObject body, QString label, QString fallbackPath);
    QCoro::Task<> followMLXDownload(CancelToken token, QString jobID, QString label);
    // The compatibility check's request and what its reply shows, while the check shows busy.
    QCoro::Task<> preflightCustomHF(CancelToken token, QString trimmed);
    // The Exo connection test's requests and what their replies show, while the test shows busy.
    QCoro::Task<> testExoConnection(CancelToken token, bool runProbe);
    void notifyChanged() { emit changed(); }
    void postActiveModelChanged();
    QCoro::Task<PaneActionEnd> checkExternalConnection(CancelToken token, QString typedKey);
    QCoro::Task<PaneActionEnd> planToolAdapterTraining(CancelToken token);
    // Selects `path` (nothing for the selected one), then reads its fine-tune status again.
    void setSelectedModelFromHere(const QString& path);
    // Saves an engine switch's keys and waits for the backend; a refusal is shown and ends the switch.
    QCoro::Task<bool> saveEngineChoice(CancelToken token, QJsonObject changes);
    // The external API switch's first save, the field keeping its address meanwhile.
    QCoro::Task<bool> saveExternalSwitch(CancelToken token, QJsonObject changes);

    QPointer<PreferencesViewModel> m_viewModel;
    QPointer<AppState> m_appState;
    std::chrono::milliseconds m_downloadPollInterval{2000};
    // The address the field keeps while the external API switch waits on its first save: the
    // copies of the store meanwhile would show the stored address it is about to replace.
    std::optional<QString> m_addressDuringSwitch;
    // The panel kept while the API key is saved or cleared: the copies of the store meanwhile
    // would show the engine in use instead of the panel the key was typed in.
    std::optional<InferenceEngineChoice> m_panelDuringKeySave;
    int m_keySavesUnderWay = 0; // a save superseded by the next one ends after it starts
    // The address the connection check's line speaks of (normalised).
    QString m_checkedAddress;
    // After the fields it binds to, so it goes first.
    DeclaredPreferences m_preferences;
    // Declared last, so that they are cancelled before the rest goes. The steps other operations
    // run, each busy in its field while it runs: the local server's (load, stop, install,
    // reinstall, remove: `mlxBusy`), a model switch's load, the Exo connection test and the
    // hub model's compatibility check.
    PaneAction m_localServer;
    PaneAction m_modelSwitch;
    PaneAction m_exoConnect;
    PaneAction m_preflight;
    // The user's operations, overlapping freely; the work a change starts by itself (the
    // fine-tune status after a model change); one connection check, one training plan and one
    // tool-call probe at a time.
    PaneAction m_operations;
    PaneAction m_followUps;
    PaneAction m_externalCheck;
    PaneAction m_trainingPlan;
    PaneAction m_toolProbe;
    // The saves of typed external API keys: a connection check waits for them, so it checks
    // the key just typed and not the one before it.
    PaneAction m_keySaves;
    PaneAction m_keyStorage;
    // The pending reload after a context change (the pane's `contextLengthApplyTask`) is
    // replaced by each newer change.
    std::unique_ptr<OwnedTask> m_contextLengthApplyTask;
    OwnedTask m_enginesRefresh;
};
