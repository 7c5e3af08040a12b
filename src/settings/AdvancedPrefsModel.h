#pragma once

#include "app/BackendReply.h"
#include "app/DeclaredPreferences.h"
#include "platform/OwnedTask.h"
#include "settings/AdvancedPrefsState.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;
class PreferencesViewModel;

// The Advanced pane's state and everything it does: copying the stored preferences in, the
// backend's status chain, and the saves, installs and webhook requests of its sections. It
// belongs to the preferences store, so a rebuilt or reopened pane finds its state and every
// request still lands; its tasks end with it. GUI thread only.
class AdvancedPrefsModel : public QObject
{
    Q_OBJECT
public:
    AdvancedPrefsModel(PreferencesViewModel* store, BackendEndpoint* directBackend, QObject* parent = nullptr);
    ~AdvancedPrefsModel() override;

    // The model of `store`, made on first use as its child. `directBackend` (may be null: then
    // the store's backend) answers the requests that do not wait for the backend.
    static AdvancedPrefsModel* forStore(PreferencesViewModel* store, BackendEndpoint* directBackend);

    static constexpr int kTranscriptionPollBudget = 180;
    static constexpr int kSecretClipboardLifetimeMs = 60000;
    // How long the transcription wait sleeps between polls (15 s; tests shorten it).
    static void setTranscriptionPollInterval(std::chrono::milliseconds interval);

    const AdvancedPrefsState& state() const { return m_state; }
    PreferencesViewModel* store() const { return m_store; }
    // The base URL of the direct requests right now; nothing while the backend has none.
    std::optional<QUrl> directBaseURL() const;

    // Loading: the stored preferences into the state, then the status chain.
    void loadFromPreferences();
    void loadFromPreferencesIfIdle();
    // Reloads the store (when it has a backend), then loadFromPreferences.
    void reloadPreferences();
    bool isRefreshing() const { return m_refreshRuns > 0; }
    bool isTranscriptionPollRunning() const { return m_transcriptionPollRunning; }

    // Texts and rules computed from the state.
    QString transcriptionStatusText() const;
    bool transcriptionStatusIsWarning() const;
    QString transcriptionInstallButtonTitle() const;
    bool canInstallTranscription() const;
    bool canInstallBrewFormula() const;
    bool webActSwitchEnabled() const;
    // "Current: <repository>" is offered only for a repository outside the candidates.
    bool showsCustomUtilityEntry() const;

    // The plain stored switches, each declared once; the pane builds and switches them by key.
    const DeclaredPreferences& switches() const { return m_switches; }
    void setSwitch(const QString& key, bool on) { m_switches.set(key, on); }
    // The declared switches by name, for callers that hold a member function.
    void setSkillsCuratorEnabled(bool on) { setSwitch(QStringLiteral("skills_curator_enabled"), on); }
    void setSkillsCuratorDryRun(bool on) { setSwitch(QStringLiteral("skills_curator_dry_run"), on); }
    void setSkillsLifecycleEnabled(bool on) { setSwitch(QStringLiteral("skills_lifecycle_enabled"), on); }
    void setSkillsAllowIdleTickMutations(bool on) { setSwitch(QStringLiteral("skills_allow_idle_tick_mutations"), on); }
    void setWebhooksEnabled(bool on) { setSwitch(QStringLiteral("webhooks_enabled"), on); }

    // The user's changes of the other controls.
    void setOptionalCapabilitiesExpanded(bool expanded);
    void setShellEnabled(bool on);
    void setLocalTranscriptionEnabled(bool on);
    void setBrewFormula(const QString& text);
    void setBrewTap(const QString& text);
    void setKrakenModelPath(const QString& path);
    void setPlaywrightBrowser(const QString& browser);
    void setWebActScriptsEnabled(bool on);
    void setUtilityEnabled(bool on);
    void setUtilityModelSelection(const QString& selection);
    // The answer of the model chooser that a "__select_model__" selection asked for.
    void utilityModelPathChosen(const std::optional<QString>& path);
    void setActiveHoursMode(const QString& mode);
    void setActiveHoursStart(const QTime& time);
    void setActiveHoursEnd(const QTime& time);
    void setActiveHoursWeekday(int day, bool on);
    void setWebhookNewSourceName(const QString& text);
    void setOutboundNewSlug(const QString& text);
    void setOutboundNewURL(const QString& text);
    void setOutboundNewLabel(const QString& text);
    void setFileWatcherEnabled(bool on);
    void setFwNewName(const QString& text);
    void setFwNewPath(const QString& text);
    void setFwNewGlob(const QString& text);
    void setFwNewCapability(const QString& capability);
    void setFwNewRecursive(bool on);
    void setFwNewDebounce(double seconds);
    void setPersonalNoticingEnabled(bool on);
    void setPersonalPatternObservationsEnabled(bool on);
    void setVaultNoticingEnabled(bool on);
    void setVaultAmbientInjectionEnabled(bool on);
    void setReflectionEnabled(bool on);
    void setTextEvolutionEnabled(bool on);
    void setSkillsCuratorIntervalHours(qint64 hours);
    void setSkillsStaleAfterDays(qint64 days);
    void setSkillsArchiveAfterDays(qint64 days);

    // Buttons.
    void installLocalTranscription();
    void installBrewFormula();
    void installKraken();
    void removeKraken();
    void syncBackendPackages();
    void installPlaywright();
    void downloadUtilityModel();
    void unloadUtilityModel();
    void refreshUtilityModelStatus();
    void rotatePrimaryWebhookToken();
    void addWebhookSource();
    void rotateWebhookSource(const QString& name);
    void removeWebhookSource(const QString& name);
    void setWebhookSourceCapability(const QString& name, const QString& capability);
    // The webhook URL of a source ("<source>" for an empty name); nothing without a base URL.
    std::optional<QUrl> webhookURL(const QString& name) const;
    void copyWebhookURL(const QString& name);
    void addOutboundWebhook();
    void rotateOutboundWebhook(const QString& slug);
    void removeOutboundWebhook(const QString& slug);
    void addFileWatcherRule();
    void removeFileWatcherRule(int index);
    void runReflectionNow();
    void showPendingSkills();
    // The pending-updates sheet has closed: the metrics (and with them the count) load again.
    void pendingSkillsDismissed();

    // The alerts close. A shown secret leaves the state with its alert; "Copy secret" puts the
    // message on the clipboard, marked secret and cleared after a minute.
    void dismissInstallAlert();
    void dismissWebhookAlert(bool copySecret);

    // Asks the user to confirm the package manager's command; set by the pane. Without it the
    // install is not confirmed.
    std::function<QCoro::Task<bool>(QString command)> confirmBrewInstall;

signals:
    void changed();
    void refreshFinished();
    void transcriptionPollFinished();
    // A button's or switch's request has ended.
    void actionFinished();
    // "Select model..." was chosen: the pane asks for a path and answers utilityModelPathChosen.
    void utilityModelPathRequested();

private:
    struct RuntimeRequest;
    friend class AdvancedPrefsModelRequests;

    template<typename Mutator> void mutate(Mutator mutator)
    {
        mutator(m_state);
        publish();
    }
    void publish();
    static std::chrono::milliseconds transcriptionPollInterval() { return s_transcriptionPollInterval; }
    static std::chrono::milliseconds s_transcriptionPollInterval;
    void setAlert(const QString& title, const QString& message);
    OwnedTask& startTask(std::function<QCoro::Task<>(CancelToken)> body);
    void notifyCapabilityPrefsChanged();
    void applyProgrammaticUtilitySelection(const QString& selection);
    void saveActiveHours();
    void saveSectionKey(const QString& section, const QString& key, bool value);
    void saveSkillsSetting(const QString& key, const QJsonValue& value);

    // Loading (the state, the status chain).
    void loadActiveHours();
    void loadFileWatcherSection();
    void loadLedgerReflectionSection();
    void loadConsolidationSection();
    void loadVaultSearchSection();
    QCoro::Task<> refreshStatuses(CancelToken token);
    void startTranscriptionPoll();
    QCoro::Task<> pollTranscriptionInstall(CancelToken token, int maxAttempts);
    QCoro::Task<bool> loadTranscriptionStatus(CancelToken token);
    QCoro::Task<> loadPlaywrightStatus(CancelToken token);
    QCoro::Task<> loadUtilityModelStatus(CancelToken token);
    QCoro::Task<> loadCapabilityMetrics(CancelToken token);
    QCoro::Task<> loadPendingSkillsCount(CancelToken token);
    QCoro::Task<> loadWebhookStatus(CancelToken token);
    QCoro::Task<> loadOutboundWebhooks(CancelToken token);
    QCoro::Task<> loadReflectionStatus(CancelToken token);
    QCoro::Task<> loadArchivedWorkflows(CancelToken token);
    QCoro::Task<> loadSkillsLifecycleStatus(CancelToken token);
    void applyWebhookStatus(const QJsonObject& reply);

    // Requests.
    QCoro::Task<std::optional<QJsonObject>> storeJSONObject(CancelToken token, QString path);
    // A request that does not wait: nothing sent (reply.sent false) without a base URL.
    QCoro::Task<BackendReply> directRequest(CancelToken token, QUrl url, QByteArray method,
                                            std::optional<QJsonObject> body, std::chrono::milliseconds timeout);
    QCoro::Task<BackendReply> directRequest(CancelToken token, QString path, QByteArray method,
                                            std::optional<QJsonObject> body, std::chrono::milliseconds timeout);
    // A path below `base` with `id` as one checked segment and an optional action after it.
    std::optional<QUrl> directURLForID(const QString& base, const QString& id, const QString& action) const;
    QCoro::Task<> runOptionalRuntimeRequest(CancelToken token, RuntimeRequest request);
    QCoro::Task<> installTranscription(CancelToken token);
    QCoro::Task<> enableShellExecution(CancelToken token);
    QCoro::Task<> disableShellExecution(CancelToken token);
    QCoro::Task<> saveCapabilitySwitch(CancelToken token, QString key, bool on);
    QCoro::Task<> setUtilityModel(CancelToken token, QString repository);
    QCoro::Task<> setUtilityModelEnabled(CancelToken token, bool on);
    QCoro::Task<> saveFileWatcherRules(CancelToken token, QList<QJsonObject> rules);
    QCoro::Task<> saveTextEvolutionEnabled(CancelToken token, bool oldValue, bool newValue);

    QPointer<PreferencesViewModel> m_store;
    QPointer<BackendEndpoint> m_directBackend;
    AdvancedPrefsState m_state;
    // After the state it binds to, so it goes first.
    DeclaredPreferences m_switches;
    int m_refreshRuns = 0;
    bool m_transcriptionPollRunning = false;

    // Declared last: cancelled before the rest goes.
    OwnedTask m_transcriptionPoll;
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
