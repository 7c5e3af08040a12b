#pragma once

#include "app/BackendEndpointRef.h"
#include "app/DeclaredPreferences.h"
#include "app/PaneAction.h"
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
    // The base URL of the direct requests right now; nothing while the backend has none.
    std::optional<QUrl> directBaseURL() const;

    // Loading: the stored preferences into the state, then the status chain.
    void loadFromPreferences();
    void loadFromPreferencesIfIdle();
    // Reloads the store (when it has a backend), then loadFromPreferences.
    void reloadPreferences();
    bool isRefreshing() const { return m_statusReads->isBusy(); }
    bool isTranscriptionPollRunning() const { return m_transcriptionPoll->isBusy(); }

    // Texts and rules computed from the state.
    QString transcriptionStatusText() const;
    bool transcriptionStatusIsWarning() const;
    QString transcriptionInstallButtonTitle() const;
    bool canInstallTranscription() const;
    bool canInstallBrewFormula() const;
    bool webActSwitchEnabled() const;
    // "Current: <repository>" is offered only for a repository outside the candidates.
    bool showsCustomUtilityEntry() const;

    // The stored preferences the pane shows, each declared once; the pane builds its controls
    // from them and changes them by key ("section.key" for a key in a section).
    DeclaredPreferences* preferences() { return &m_preferences; }
    void setPreference(const QString& key, const QJsonValue& value) { m_preferences.set(key, value); }
    // Switching on while the installation's configuration forbids it snaps back.
    void setWebActScriptsEnabled(bool on);

    // The user's changes of the other controls.
    void setOptionalCapabilitiesExpanded(bool expanded);
    void setShellEnabled(bool on);
    // A text typed into one of the editors (a formula, a new source, target or rule), kept
    // here so a rebuilt pane shows it again.
    void setDraft(QString AdvancedPrefsState::*field, const QString& text);
    void setUtilityEnabled(bool on);
    void setUtilityModelSelection(const QString& selection);
    // The answer of the model chooser that a "__select_model__" selection asked for.
    void utilityModelPathChosen(const std::optional<QString>& path);
    void setActiveHoursMode(const QString& mode);
    void setActiveHoursStart(const QTime& time);
    void setActiveHoursEnd(const QTime& time);
    void setActiveHoursWeekday(int day, bool on);
    void setFwNewRecursive(bool on);
    void setFwNewDebounce(double seconds);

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
    void copyWebhookURLTemplate() { copyWebhookURL(QString()); }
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
    // The answer to the package manager's question: "install" runs the command, anything else
    // ends the install.
    void answerBrewConfirmation(const QString& answer);
    void dismissWebhookAlert(bool copySecret);

signals:
    void changed();
    void refreshFinished();
    void transcriptionPollFinished();
    // A button's or switch's request has ended.
    void actionFinished();
    // "Select model..." was chosen: the pane asks for a path and answers utilityModelPathChosen.
    void utilityModelPathRequested();
    // The package manager's question has been answered.
    void brewConfirmationAnswered();

private:
    struct RuntimeRequest;

    template<typename Mutator> void mutate(Mutator mutator)
    {
        mutator(m_state);
        publish();
    }
    void publish();
    static std::chrono::milliseconds transcriptionPollInterval() { return s_transcriptionPollInterval; }
    static std::chrono::milliseconds s_transcriptionPollInterval;
    void declarePreferences();
    // The endpoint of the pane's requests: the direct backend, else the store's.
    BackendEndpoint* requestBackend() const;
    PaneAction* makeAction(PaneActionFields fields, PaneAction::Overlap overlap = PaneAction::Overlap::Refused);
    OwnedTask& startTask(std::function<QCoro::Task<>(CancelToken)> body);
    void notifyCapabilityPrefsChanged();
    // Reloads the store, when it has a backend, and waits for the load.
    void applyProgrammaticUtilitySelection(const QString& selection);
    void saveActiveHours();

    // Loading (the state, the status chain).
    void loadActiveHours();
    void loadFileWatcherRules();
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
    // A status reply's body as an object: of a 200 reply after waiting for the backend, or (not
    // `waits`) of any reply sent at once. Sent by the status reads' action, from any run.
    QCoro::Task<std::optional<QJsonObject>> statusObject(CancelToken token, QString path, bool waits = true);

    // Requests.
    void runRequest(RuntimeRequest request);
    // A webhook request of `action` (inbound or outbound), after which its list is read again.
    RuntimeRequest webhookRequest(PaneAction* action, const QByteArray& method, const QString& path,
                                  const std::optional<QString>& id = std::nullopt, const QString& segment = QString());
    QCoro::Task<PaneActionEnd> exchange(CancelToken token, RuntimeRequest request);
    QCoro::Task<PaneActionEnd> installTranscription(CancelToken token);
    QCoro::Task<PaneActionEnd> installFormula(CancelToken token);
    QCoro::Task<> enableShellExecution(CancelToken token);
    QCoro::Task<> disableShellExecution(CancelToken token);
    void setUtilityModel(const QString& repository);
    // A request of the utility model's action, after which its status is read again.
    void runUtilityRequest(PaneRequest request, std::function<PaneActionEnd(const BackendReply&)> outcome);
    QCoro::Task<PaneActionEnd> saveFileWatcherRules(CancelToken token, QList<QJsonObject> rules);

    QPointer<PreferencesViewModel> m_store;
    BackendEndpointRef m_directBackend;
    AdvancedPrefsState m_state;
    bool m_brewInstallConfirmed = false;

    // After the state it binds to, so it goes first.
    DeclaredPreferences m_preferences;
    // The buttons' actions: children bound to the state's busy flags and alerts, their runs
    // cancelled when the model goes.
    PaneAction* m_transcriptionInstall = nullptr;
    PaneAction* m_brewInstall = nullptr;
    PaneAction* m_krakenInstall = nullptr;
    PaneAction* m_krakenRemove = nullptr;
    PaneAction* m_backendSync = nullptr;
    PaneAction* m_playwrightInstall = nullptr;
    // The switch and the picker may change the model while a download runs.
    PaneAction* m_utility = nullptr;
    PaneAction* m_webhooks = nullptr;
    PaneAction* m_outbound = nullptr;
    PaneAction* m_fileWatcherRules = nullptr;
    PaneAction* m_reflection = nullptr;
    // The status chain of each load (loads may overlap), and the one wait for a running
    // transcription install that every start joins.
    PaneAction* m_statusReads = nullptr;
    PaneAction* m_transcriptionPoll = nullptr;

    // Declared last: cancelled before the rest goes.
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
};
