#include "settings/AdvancedPrefsModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

const QString kAdvancedModelObjectName = QStringLiteral("AdvancedPrefsModel");

} // namespace

AdvancedPrefsModel::AdvancedPrefsModel(PreferencesViewModel* store, BackendEndpoint* directBackend, QObject* parent)
    : QObject(parent), m_store(store), m_directBackend(directBackend), m_preferences(store)
{
    setObjectName(kAdvancedModelObjectName);
    declarePreferences();
    connect(&m_preferences, &DeclaredPreferences::changed, this, &AdvancedPrefsModel::publish);
    connect(&m_preferences, &DeclaredPreferences::saveFinished, this, &AdvancedPrefsModel::actionFinished);
    AdvancedPrefsState& s = m_state;
    m_transcriptionInstall = makeAction({&s.transcriptionInstalling, nullptr, &s.installAlert});
    m_brewInstall = makeAction({&s.brewInstalling, nullptr, &s.installAlert});
    m_krakenInstall = makeAction({&s.krakenInstalling, nullptr, &s.installAlert});
    m_krakenRemove = makeAction({&s.krakenRemoving, nullptr, &s.installAlert});
    m_backendSync = makeAction({&s.backendSyncInstalling, nullptr, &s.installAlert});
    m_playwrightInstall = makeAction({&s.playwrightInstalling, nullptr, &s.installAlert});
    m_utility = makeAction({&s.utilityBusy, nullptr, &s.installAlert}, PaneAction::Overlap::Allowed);
    m_webhooks = makeAction({&s.webhookBusy, nullptr, &s.webhookAlert});
    m_outbound = makeAction({&s.outboundBusy, nullptr, &s.webhookAlert});
    m_fileWatcherRules = makeAction({&s.fwBusy, nullptr, &s.webhookAlert});
    m_reflection = makeAction({&s.reflectionBusy, &s.reflectionInfoMessage, nullptr});
    // Neither publishes nor reports an action: their steps show what they read.
    m_statusReads = new PaneAction({}, [this] { return requestBackend(); }, this, PaneAction::Overlap::Allowed);
    m_transcriptionPoll = new PaneAction({}, [this] { return requestBackend(); }, this);
    connect(m_transcriptionPoll, &PaneAction::finished, this, &AdvancedPrefsModel::transcriptionPollFinished);
}

void AdvancedPrefsModel::declarePreferences()
{
    using Saving = PreferenceDeclaration::Saving;
    AdvancedPrefsState& s = m_state;
    const auto notify = [this] { notifyCapabilityPrefsChanged(); };
    const auto add = [this](const QString& key, const QJsonValue& defaultValue, const QString& label, auto& field) {
        m_preferences.add({key, defaultValue, label}, field);
    };
    const auto addAwaited = [this](const QString& section, const QString& key, const QJsonValue& defaultValue,
                                   const QString& label, bool& field, std::function<void()> accepted = {}) {
        PreferenceDeclaration declaration{key, defaultValue, label, Saving::Awaited, QString(), std::move(accepted)};
        declaration.section = section;
        m_preferences.add(declaration, field);
    };
    addAwaited(QString(), QStringLiteral("allow_local_transcription"), false, tr("Allow transcription of local audio/video files"),
               s.localTranscriptionEnabled, [this] {
                   notifyCapabilityPrefsChanged();
                   startTask([this](CancelToken token) -> QCoro::Task<> {
                       QCoro::Task<bool> status = loadTranscriptionStatus(token);
                       co_await token.task(std::move(status));
                   });
               });
    addAwaited(QString(), QStringLiteral("include_cli_tools"), false, tr("Enable CLI tools (ffmpeg, run_installed_cli)"),
               s.cliToolsEnabled, notify);
    add(QStringLiteral("kraken_recognition_model_path"), QString(), QString(), s.krakenModelPath);
    add(QStringLiteral("use_playwright_screenshots"), false, tr("Use Playwright for full-page screenshots"), s.playwrightEnabled);
    PreferenceDeclaration browser{QStringLiteral("playwright_browser"), QStringLiteral("chromium"), tr("Browser for screenshots")};
    for (const auto& choice : playwrightBrowserChoices())
        browser.choices.append(choice.first);
    m_preferences.add(browser, s.playwrightBrowser);
    addAwaited(QString(), QStringLiteral("allow_web_act_scripts"), false, tr("Allow web automation scripts"), s.webActScriptsEnabled,
               notify);
    add(QStringLiteral("webhooks_enabled"), false, tr("Accept inbound webhooks"), s.webhooksEnabled);
    addAwaited(QStringLiteral("_config_file_watcher"), QStringLiteral("enabled"), false, tr("Enable filesystem watcher"),
               s.fileWatcherEnabled);
    addAwaited(QStringLiteral("_config_consolidation"), QStringLiteral("personal_noticing_enabled"), true,
               tr("Personal pattern noticing & connections journal"), s.personalNoticingEnabled);
    addAwaited(QStringLiteral("_config_consolidation"), QStringLiteral("personal_pattern_observations_enabled"), true,
               tr("Surface personal pattern notes in On my mind"), s.personalPatternObservationsEnabled);
    addAwaited(QStringLiteral("_config_consolidation"), QStringLiteral("vault_noticing_enabled"), true,
               tr("Include Vault notebook in noticing"), s.vaultNoticingEnabled);
    addAwaited(QStringLiteral("_config_vault_search"), QStringLiteral("ambient_foreground_injection"), true,
               tr("Let Kavo draw on your notes during chat"), s.vaultAmbientInjectionEnabled);
    addAwaited(QStringLiteral("_config_ledger_reflection"), QStringLiteral("enabled"), false, tr("Enable ledger self-review"),
               s.reflectionEnabled);
    // The whole stored section goes back, with only "enabled" changed; a number counts as a switch.
    PreferenceDeclaration evolution{QStringLiteral("enabled"), false, tr("Workflow learning (text evolution)"), Saving::Awaited};
    evolution.section = QStringLiteral("_config_text_evolution");
    evolution.sectionWrite = PreferenceDeclaration::SectionWrite::WholeSection;
    evolution.read = [](const QJsonValue& stored) -> QJsonValue {
        return sectionBool(QJsonObject{{QStringLiteral("enabled"), stored}}, QStringLiteral("enabled"), false);
    };
    m_preferences.add(evolution, s.textEvolutionEnabled);
    add(QStringLiteral("skills_curator_enabled"), true, tr("Skills curator (background)"), s.skillsCuratorEnabled);
    add(QStringLiteral("skills_curator_dry_run"), false, tr("Curator dry run (no mutations)"), s.skillsCuratorDryRun);
    add(QStringLiteral("skills_lifecycle_enabled"), true, tr("Skills lifecycle maintenance"), s.skillsLifecycleEnabled);
    add(QStringLiteral("skills_allow_idle_tick_mutations"), true, tr("Allow idle-tick lifecycle mutations"),
        s.skillsAllowIdleTickMutations);
    // Stored counts below 1 show as 1.
    const auto addCount = [this](const QString& key, qint64 defaultValue, qint64& field) {
        PreferenceDeclaration count{key, defaultValue};
        count.minimum = 1;
        m_preferences.add(count, field);
    };
    addCount(QStringLiteral("skills_curator_interval_hours"), 168, s.skillsCuratorIntervalHours);
    addCount(QStringLiteral("skills_stale_after_days"), 30, s.skillsStaleAfterDays);
    addCount(QStringLiteral("skills_archive_after_days"), 90, s.skillsArchiveAfterDays);
}

AdvancedPrefsModel::~AdvancedPrefsModel() = default;

AdvancedPrefsModel* AdvancedPrefsModel::forStore(PreferencesViewModel* store, BackendEndpoint* directBackend)
{
    if (!store)
        return nullptr;
    auto* model = store->findChild<AdvancedPrefsModel*>(kAdvancedModelObjectName, Qt::FindDirectChildrenOnly);
    if (!model)
        model = new AdvancedPrefsModel(store, directBackend, store);
    else if (directBackend)
        model->m_directBackend = directBackend;
    return model;
}

std::chrono::milliseconds AdvancedPrefsModel::s_transcriptionPollInterval{15000};

void AdvancedPrefsModel::setTranscriptionPollInterval(std::chrono::milliseconds interval)
{
    s_transcriptionPollInterval = interval;
}

void AdvancedPrefsModel::publish()
{
    // A running install keeps the optional group open, wherever it was started.
    if (m_state.isOptionalCapabilityBusy())
        m_state.optionalCapabilitiesExpanded = true;
    emit changed();
}

BackendEndpoint* AdvancedPrefsModel::requestBackend() const
{
    if (m_directBackend)
        return m_directBackend;
    return m_store ? m_store->backend() : nullptr;
}

std::optional<QUrl> AdvancedPrefsModel::directBaseURL() const
{
    const std::optional<BackendConnection> connection = connectionNow(requestBackend());
    if (!connection)
        return std::nullopt;
    return connection->baseURL;
}

PaneAction* AdvancedPrefsModel::makeAction(PaneActionFields fields, PaneAction::Overlap overlap)
{
    auto* action = new PaneAction(fields, [this] { return requestBackend(); }, this, overlap);
    connect(action, &PaneAction::busyChanged, this, [this](bool busy) {
        // The end publishes once, with what the run shows.
        if (busy)
            publish();
    });
    connect(action, &PaneAction::finished, this, [this] {
        publish();
        emit actionFinished();
    });
    return action;
}

OwnedTask& AdvancedPrefsModel::startTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start(std::move(body));
    return task;
}

void AdvancedPrefsModel::notifyCapabilityPrefsChanged()
{
    Notifications::post(QString::fromLatin1(kCapabilityPrefsDidChange));
}

// ---- Loading ------------------------------------------------------------------------------

void AdvancedPrefsModel::loadFromPreferencesIfIdle()
{
    if (m_store && !m_store->isLoading())
        loadFromPreferences();
}

void AdvancedPrefsModel::reloadPreferences()
{
    startTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_store);
        co_await token.task(std::move(reloading));
        loadFromPreferences();
    });
}

void AdvancedPrefsModel::loadFromPreferences()
{
    if (!m_store)
        return;
    const PreferencesViewModel& store = *m_store;
    AdvancedPrefsState& s = m_state;
    if (!s.shellEnableInFlight)
        s.shellEnabled = store.preferenceBool(QStringLiteral("allow_shell_execute"), false);
    m_preferences.load();
    // Background fine-tuning always shows off; its stored switch is not read back.
    s.loraTrainingEnabled = false;
    const QJsonValue trained = store.preferenceValue(QStringLiteral("_config_evolution_training")).value(QStringLiteral("last_training_at"));
    s.lastBackgroundTrainingAt = trained.isString() ? trained.toString() : QString();
    loadActiveHours();
    loadFileWatcherRules();
    publish();
    m_statusReads->run(PaneAction::quietly([this](CancelToken token) { return refreshStatuses(token); }));
}

void AdvancedPrefsModel::loadActiveHours()
{
    AdvancedPrefsState& s = m_state;
    const std::optional<QJsonValue> raw = m_store->preferenceRawValue(QStringLiteral("activeHoursV1"));
    bool objects = raw && raw->isArray() && !raw->toArray().isEmpty();
    if (objects)
        for (const QJsonValue& element : raw->toArray())
            objects = objects && element.isObject();
    if (!objects) {
        s.activeHoursMode = QStringLiteral("always");
        return;
    }
    s.activeHoursMode = QStringLiteral("custom");
    const QJsonObject window = raw->toArray().first().toObject();
    const QJsonValue start = window.value(QStringLiteral("start"));
    if (start.isString())
        if (const std::optional<QTime> time = parseTimeOfDay(start.toString()))
            s.activeHoursStart = *time;
    const QJsonValue end = window.value(QStringLiteral("end"));
    if (end.isString())
        if (const std::optional<QTime> time = parseTimeOfDay(end.toString()))
            s.activeHoursEnd = *time;
    const QJsonValue weekdays = window.value(QStringLiteral("weekdays"));
    bool integers = weekdays.isArray();
    if (integers)
        for (const QJsonValue& day : weekdays.toArray())
            integers = integers && day.isDouble() && day.toDouble() == std::trunc(day.toDouble());
    if (!integers) {
        s.activeHoursWeekdays = {0, 1, 2, 3, 4, 5, 6};
        return;
    }
    QSet<int> days;
    for (const QJsonValue& day : weekdays.toArray()) {
        const double value = day.toDouble();
        if (value >= 0 && value <= 6)
            days.insert(int(value));
    }
    s.activeHoursWeekdays = days;
}

void AdvancedPrefsModel::loadFileWatcherRules()
{
    const QJsonValue rules = m_store->preferenceValue(QStringLiteral("_config_file_watcher")).value(QStringLiteral("rules"));
    QList<QJsonObject> list;
    bool objects = rules.isArray();
    if (objects) {
        for (const QJsonValue& rule : rules.toArray()) {
            objects = objects && rule.isObject();
            list.append(rule.toObject());
        }
    }
    m_state.fileWatcherRules = objects ? list : QList<QJsonObject>();
}

// ---- Computed texts -------------------------------------------------------------------------

QString AdvancedPrefsModel::transcriptionStatusText() const
{
    const AdvancedPrefsState& s = m_state;
    if (!s.transcriptionAppleSilicon)
        return tr("File transcription is not available on this computer.",
                  "Advanced prefs: transcription unavailable on Intel");
    if (s.transcriptionInstalling || s.transcriptionInstallingRemote)
        return tr("Installing\u2026", "Advanced prefs: transcription installing status");
    if (!s.transcriptionStatusLoaded)
        return tr("Checking speech engine status\u2026", "Advanced prefs: transcription status loading");
    if (s.transcriptionReady)
        return s.transcriptionDetail.isEmpty() ? tr("Ready", "Advanced prefs: transcription ready") : s.transcriptionDetail;
    if (!s.transcriptionDetail.isEmpty())
        return s.transcriptionDetail;
    if (!s.transcriptionPackageInstalled)
        return tr("Speech engine not installed \u2014 click Install.", "Advanced prefs: transcription package missing");
    if (!s.transcriptionModelReady)
        return tr("Speech model missing \u2014 click Install.", "Advanced prefs: transcription model missing");
    if (!s.localTranscriptionEnabled)
        return tr("Installed, but Allow transcription is off.", "Advanced prefs: transcription pref off");
    return tr("Not ready", "Advanced prefs: transcription not ready");
}

bool AdvancedPrefsModel::transcriptionStatusIsWarning() const
{
    const AdvancedPrefsState& s = m_state;
    // A computer that cannot run the engine reads orange whatever else the status says.
    if (!s.transcriptionAppleSilicon)
        return true;
    if (s.transcriptionInstalling || s.transcriptionInstallingRemote || s.transcriptionReady)
        return false;
    return !(s.transcriptionAppleSilicon && s.transcriptionPackageInstalled && s.transcriptionModelReady);
}

QString AdvancedPrefsModel::transcriptionInstallButtonTitle() const
{
    if (m_state.transcriptionInstalling)
        return tr("Installing\u2026", "Advanced prefs: transcription install busy");
    if (m_state.transcriptionPackageInstalled && m_state.transcriptionModelReady)
        return tr("Reinstall", "Advanced prefs: reinstall file transcription");
    return tr("Install", "Advanced prefs: install file transcription");
}

bool AdvancedPrefsModel::canInstallTranscription() const
{
    return !m_state.transcriptionInstalling && !m_state.transcriptionInstallingRemote && m_state.transcriptionAppleSilicon;
}

bool AdvancedPrefsModel::canInstallBrewFormula() const
{
    return !m_state.brewInstalling && !m_state.brewFormula.trimmed().isEmpty() && m_state.shellEnabled;
}

bool AdvancedPrefsModel::webActSwitchEnabled() const
{
    const AdvancedPrefsState& s = m_state;
    return s.webActScriptsEnabled
           || (s.webActStatusLoaded && s.playwrightAvailable && s.playwrightBrowsersReady && s.webActConfigEnabled);
}

bool AdvancedPrefsModel::showsCustomUtilityEntry() const
{
    return utilitySelectionFor(m_state.utilityModelRepo) == QLatin1String(kCustomUtilityModelTag);
}

// ---- The user's changes ----------------------------------------------------------------------

void AdvancedPrefsModel::setOptionalCapabilitiesExpanded(bool expanded)
{
    // The group stays open while something in it runs.
    if (!expanded && m_state.isOptionalCapabilityBusy())
        return;
    if (m_state.optionalCapabilitiesExpanded == expanded)
        return;
    mutate([expanded](AdvancedPrefsState& s) { s.optionalCapabilitiesExpanded = expanded; });
}

void AdvancedPrefsModel::setShellEnabled(bool on)
{
    if (m_state.shellEnabled == on || m_state.shellEnableInFlight)
        return;
    m_state.shellEnabled = on;
    m_state.shellEnableError.reset();
    m_state.shellEnableInFlight = on;
    publish();
    if (on)
        startTask([this](CancelToken token) { return enableShellExecution(token); });
    else
        startTask([this](CancelToken token) { return disableShellExecution(token); });
}

QCoro::Task<> AdvancedPrefsModel::enableShellExecution(CancelToken token)
{
    QCoro::Task<bool> enabling = enableCapabilityPreference(token, QStringLiteral("allow_shell_execute"), m_store);
    const bool enabled = co_await token.task(std::move(enabling));
    if (!enabled) {
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_store);
        co_await token.task(std::move(reloading));
        const bool stored = m_store && m_store->preferenceBool(QStringLiteral("allow_shell_execute"), false);
        m_state.shellEnabled = stored;
        if (!stored) {
            // No prompt came up at all: that alone is the reason, and asking to authenticate would
            // contradict it.
            const std::shared_ptr<DeviceOwnerAuthenticator> authenticator = DeviceOwnerAuthenticator::current();
            if (!authenticator || !authenticator->canEvaluate())
                m_state.shellEnableError =
                    tr("Your password cannot be asked for on this computer (for example, this account has no "
                       "password), so shell access cannot be turned on here.");
            else
                m_state.shellEnableError = tr("Could not enable shell access. Authenticate with your password, or "
                                              "check that the backend is running.");
        }
    }
    m_state.shellEnableInFlight = false;
    publish();
    emit actionFinished();
}

QCoro::Task<> AdvancedPrefsModel::disableShellExecution(CancelToken token)
{
    QCoro::Task<bool> saving = m_store->saveAndWait(token, QJsonObject{{QStringLiteral("allow_shell_execute"), false}});
    const bool saved = co_await token.task(std::move(saving));
    if (saved) {
        notifyCapabilityPrefsChanged();
    } else {
        m_state.shellEnabled = true;
        publish();
    }
    emit actionFinished();
}

void AdvancedPrefsModel::setWebActScriptsEnabled(bool on)
{
    if (on && !m_state.webActScriptsEnabled && !m_state.webActConfigEnabled) {
        publish();
        return;
    }
    setPreference(QStringLiteral("allow_web_act_scripts"), on);
}

void AdvancedPrefsModel::setDraft(QString AdvancedPrefsState::*field, const QString& text)
{
    mutate([field, &text](AdvancedPrefsState& s) { s.*field = text; });
}

void AdvancedPrefsModel::applyProgrammaticUtilitySelection(const QString& selection)
{
    if (m_state.utilityModelSelection == selection)
        return;
    m_state.utilityModelSelection = selection;
    publish();
}

void AdvancedPrefsModel::saveActiveHours()
{
    m_state.activeHoursSaving = true;
    publish();
    QJsonArray windows;
    if (m_state.activeHoursMode != QLatin1String("always")) {
        QList<int> days = m_state.activeHoursWeekdays.values();
        std::sort(days.begin(), days.end());
        QJsonArray weekdays;
        for (int day : days)
            weekdays.append(day);
        windows.append(QJsonObject{{QStringLiteral("start"), formatActiveHoursTime(m_state.activeHoursStart)},
                                   {QStringLiteral("end"), formatActiveHoursTime(m_state.activeHoursEnd)},
                                   {QStringLiteral("weekdays"), weekdays}});
        // The section edits only the first window; windows stored after it are kept as they are.
        const std::optional<QJsonValue> stored =
            m_store ? m_store->preferenceRawValue(QStringLiteral("activeHoursV1")) : std::nullopt;
        if (stored && stored->isArray()) {
            const QJsonArray storedWindows = stored->toArray();
            for (qsizetype i = 1; i < storedWindows.size(); ++i)
                windows.append(storedWindows.at(i));
        }
    }
    if (m_store)
        m_store->savePreferences(QJsonObject{{QStringLiteral("activeHoursV1"), windows}});
    m_state.activeHoursSaving = false;
    publish();
}

void AdvancedPrefsModel::setActiveHoursMode(const QString& mode)
{
    if (m_state.activeHoursMode == mode)
        return;
    m_state.activeHoursMode = mode;
    saveActiveHours();
}

void AdvancedPrefsModel::setActiveHoursStart(const QTime& time)
{
    if (formatActiveHoursTime(m_state.activeHoursStart) == formatActiveHoursTime(time))
        return;
    m_state.activeHoursStart = QTime(time.hour(), time.minute());
    saveActiveHours();
}

void AdvancedPrefsModel::setActiveHoursEnd(const QTime& time)
{
    if (formatActiveHoursTime(m_state.activeHoursEnd) == formatActiveHoursTime(time))
        return;
    m_state.activeHoursEnd = QTime(time.hour(), time.minute());
    saveActiveHours();
}

void AdvancedPrefsModel::setActiveHoursWeekday(int day, bool on)
{
    if (day < 0 || day > 6)
        return;
    if (on)
        m_state.activeHoursWeekdays.insert(day);
    else
        m_state.activeHoursWeekdays.remove(day);
    saveActiveHours();
}

void AdvancedPrefsModel::setFwNewRecursive(bool on)
{
    mutate([on](AdvancedPrefsState& s) { s.fwNewRecursive = on; });
}

void AdvancedPrefsModel::setFwNewDebounce(double seconds)
{
    const double clamped = std::clamp(std::round(seconds), 1.0, 60.0);
    mutate([clamped](AdvancedPrefsState& s) { s.fwNewDebounce = clamped; });
}

void AdvancedPrefsModel::showPendingSkills()
{
    mutate([](AdvancedPrefsState& s) { s.showPendingSkills = true; });
}

void AdvancedPrefsModel::pendingSkillsDismissed()
{
    mutate([](AdvancedPrefsState& s) { s.showPendingSkills = false; });
    startTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> loading = loadCapabilityMetrics(token);
        co_await token.task(std::move(loading));
        emit actionFinished();
    });
}

void AdvancedPrefsModel::dismissInstallAlert()
{
    mutate([](AdvancedPrefsState& s) { s.installAlert.dismiss(); });
}
