#include "settings/AdvancedPrefsModel.h"

#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PreferencesViewModel.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "platform/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

const QString kAdvancedModelObjectName = QStringLiteral("AdvancedPrefsModel");

} // namespace

AdvancedPrefsModel::AdvancedPrefsModel(PreferencesViewModel* store, BackendEndpoint* directBackend, QObject* parent)
    : QObject(parent), m_store(store), m_directBackend(directBackend), m_switches(store)
{
    setObjectName(kAdvancedModelObjectName);
    using Saving = PreferenceDeclaration::Saving;
    const auto notify = [this] { notifyCapabilityPrefsChanged(); };
    m_switches.add({QStringLiteral("include_cli_tools"), false, tr("Enable CLI tools (brew, ffmpeg, run_installed_cli)"),
                    Saving::Awaited, QString(), notify},
                   m_state.cliToolsEnabled);
    m_switches.add({QStringLiteral("use_playwright_screenshots"), false, tr("Use Playwright for full-page screenshots")},
                   m_state.playwrightEnabled);
    m_switches.add({QStringLiteral("webhooks_enabled"), false, tr("Accept inbound webhooks")}, m_state.webhooksEnabled);
    m_switches.add({QStringLiteral("skills_curator_enabled"), true, tr("Skills curator (background)")}, m_state.skillsCuratorEnabled);
    m_switches.add({QStringLiteral("skills_curator_dry_run"), false, tr("Curator dry run (no mutations)")}, m_state.skillsCuratorDryRun);
    m_switches.add({QStringLiteral("skills_lifecycle_enabled"), true, tr("Skills lifecycle maintenance")},
                   m_state.skillsLifecycleEnabled);
    m_switches.add({QStringLiteral("skills_allow_idle_tick_mutations"), true, tr("Allow idle-tick lifecycle mutations")},
                   m_state.skillsAllowIdleTickMutations);
    connect(&m_switches, &DeclaredPreferences::changed, this, &AdvancedPrefsModel::publish);
    connect(&m_switches, &DeclaredPreferences::saveFinished, this, &AdvancedPrefsModel::actionFinished);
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

std::optional<QUrl> AdvancedPrefsModel::directBaseURL() const
{
    BackendEndpoint* backend = m_directBackend ? m_directBackend.data() : (m_store ? m_store->backend() : nullptr);
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        return std::nullopt;
    return connection->baseURL;
}

OwnedTask& AdvancedPrefsModel::startTask(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_tasks.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    OwnedTask& task = *m_tasks.emplace_back(std::make_unique<OwnedTask>());
    task.start(std::move(body));
    return task;
}

void AdvancedPrefsModel::setAlert(const QString& title, const QString& message)
{
    m_state.installAlertTitle = title;
    m_state.installAlertMessage = message;
}

void AdvancedPrefsModel::notifyCapabilityPrefsChanged()
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kCapabilityPrefsDidChange));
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
        if (m_store && m_store->backend()) {
            m_store->loadPreferences(m_store->backend());
            if (m_store && m_store->isLoading())
                co_await token.signal(m_store.data(), &PreferencesViewModel::loadFinished);
        }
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
    m_switches.load();
    s.webActScriptsEnabled = store.preferenceBool(QStringLiteral("allow_web_act_scripts"), false);
    s.localTranscriptionEnabled = store.preferenceBool(QStringLiteral("allow_local_transcription"), false);
    const QString browser = store.preferenceString(QStringLiteral("playwright_browser"), QStringLiteral("chromium"));
    bool knownBrowser = false;
    for (const auto& choice : playwrightBrowserChoices())
        knownBrowser = knownBrowser || choice.first == browser;
    s.playwrightBrowser = knownBrowser ? browser : QStringLiteral("chromium");
    s.krakenModelPath = store.preferenceString(QStringLiteral("kraken_recognition_model_path"), QString());
    s.textEvolutionEnabled = sectionBool(store.preferenceValue(QStringLiteral("_config_text_evolution")), QStringLiteral("enabled"), false);
    // Background fine-tuning always shows off; its stored switch is not read back.
    s.loraTrainingEnabled = false;
    const QJsonValue trained = store.preferenceValue(QStringLiteral("_config_evolution_training")).value(QStringLiteral("last_training_at"));
    s.lastBackgroundTrainingAt = trained.isString() ? trained.toString() : QString();
    s.skillsCuratorIntervalHours = std::max<qint64>(1, store.preferenceInt(QStringLiteral("skills_curator_interval_hours"), 168));
    s.skillsStaleAfterDays = std::max<qint64>(1, store.preferenceInt(QStringLiteral("skills_stale_after_days"), 30));
    s.skillsArchiveAfterDays = std::max<qint64>(1, store.preferenceInt(QStringLiteral("skills_archive_after_days"), 90));
    loadActiveHours();
    loadFileWatcherSection();
    loadLedgerReflectionSection();
    loadConsolidationSection();
    loadVaultSearchSection();
    publish();

    startTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> refresh = refreshStatuses(token);
        co_await token.task(std::move(refresh));
    });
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

void AdvancedPrefsModel::loadFileWatcherSection()
{
    const QJsonObject section = m_store->preferenceValue(QStringLiteral("_config_file_watcher"));
    m_state.fileWatcherEnabled = section.value(QStringLiteral("enabled")).toBool(false);
    const QJsonValue rules = section.value(QStringLiteral("rules"));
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

void AdvancedPrefsModel::loadLedgerReflectionSection()
{
    m_state.reflectionEnabled = m_store->preferenceValue(QStringLiteral("_config_ledger_reflection")).value(QStringLiteral("enabled")).toBool(false);
}

void AdvancedPrefsModel::loadConsolidationSection()
{
    const QJsonObject section = m_store->preferenceValue(QStringLiteral("_config_consolidation"));
    m_state.personalNoticingEnabled = section.value(QStringLiteral("personal_noticing_enabled")).toBool(true);
    m_state.personalPatternObservationsEnabled = section.value(QStringLiteral("personal_pattern_observations_enabled")).toBool(true);
    m_state.vaultNoticingEnabled = section.value(QStringLiteral("vault_noticing_enabled")).toBool(true);
}

void AdvancedPrefsModel::loadVaultSearchSection()
{
    m_state.vaultAmbientInjectionEnabled =
        m_store->preferenceValue(QStringLiteral("_config_vault_search")).value(QStringLiteral("ambient_foreground_injection")).toBool(true);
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
        return tr("Speech engine not installed \u2014 tap Install.", "Advanced prefs: transcription package missing");
    if (!s.transcriptionModelReady)
        return tr("Speech model missing \u2014 tap Install.", "Advanced prefs: transcription model missing");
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
    if (on) {
        m_state.shellEnableInFlight = true;
        publish();
        startTask([this](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> enabling = enableShellExecution(token);
            co_await token.task(std::move(enabling));
        });
        return;
    }
    publish();
    startTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> disabling = disableShellExecution(token);
        co_await token.task(std::move(disabling));
    });
}

QCoro::Task<> AdvancedPrefsModel::enableShellExecution(CancelToken token)
{
    QCoro::Task<bool> enabling = enableCapabilityPreference(token, QStringLiteral("allow_shell_execute"), m_store);
    const bool enabled = co_await token.task(std::move(enabling));
    if (!enabled) {
        if (m_store && m_store->backend()) {
            m_store->loadPreferences(m_store->backend());
            if (m_store && m_store->isLoading())
                co_await token.signal(m_store.data(), &PreferencesViewModel::loadFinished);
        }
        const bool stored = m_store && m_store->preferenceBool(QStringLiteral("allow_shell_execute"), false);
        m_state.shellEnabled = stored;
        if (!stored)
            m_state.shellEnableError = tr("Could not enable shell access. Authenticate with your password, or check that "
                                          "the backend is running.");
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

QCoro::Task<> AdvancedPrefsModel::saveCapabilitySwitch(CancelToken token, QString key, bool on)
{
    QCoro::Task<bool> saving = m_store->saveAndWait(token, QJsonObject{{key, on}});
    const bool saved = co_await token.task(std::move(saving));
    if (saved) {
        notifyCapabilityPrefsChanged();
        if (key == QLatin1String("allow_local_transcription")) {
            QCoro::Task<bool> status = loadTranscriptionStatus(token);
            co_await token.task(std::move(status));
        }
    } else if (m_store) {
        // Back to what the store holds, as a change of the pane's own.
        const bool stored = m_store->preferenceBool(key, false);
        if (key == QLatin1String("allow_local_transcription"))
            m_state.localTranscriptionEnabled = stored;
        else if (key == QLatin1String("allow_web_act_scripts"))
            m_state.webActScriptsEnabled = stored;
        publish();
    }
    emit actionFinished();
}

void AdvancedPrefsModel::setLocalTranscriptionEnabled(bool on)
{
    if (m_state.localTranscriptionEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.localTranscriptionEnabled = on; });
    startTask([this, on](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveCapabilitySwitch(token, QStringLiteral("allow_local_transcription"), on);
        co_await token.task(std::move(saving));
    });
}

void AdvancedPrefsModel::setWebActScriptsEnabled(bool on)
{
    if (m_state.webActScriptsEnabled == on)
        return;
    // Switching on while the installation's configuration forbids it snaps back.
    if (on && !m_state.webActConfigEnabled) {
        publish();
        return;
    }
    mutate([on](AdvancedPrefsState& s) { s.webActScriptsEnabled = on; });
    startTask([this, on](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveCapabilitySwitch(token, QStringLiteral("allow_web_act_scripts"), on);
        co_await token.task(std::move(saving));
    });
}

void AdvancedPrefsModel::setBrewFormula(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.brewFormula = text; });
}

void AdvancedPrefsModel::setBrewTap(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.brewTap = text; });
}

void AdvancedPrefsModel::setKrakenModelPath(const QString& path)
{
    if (m_state.krakenModelPath == path)
        return;
    mutate([&path](AdvancedPrefsState& s) { s.krakenModelPath = path; });
    if (m_store)
        m_store->savePreferences(QJsonObject{{QStringLiteral("kraken_recognition_model_path"), path}});
}

void AdvancedPrefsModel::setPlaywrightBrowser(const QString& browser)
{
    if (m_state.playwrightBrowser == browser)
        return;
    mutate([&browser](AdvancedPrefsState& s) { s.playwrightBrowser = browser; });
    if (m_store)
        m_store->savePreferences(QJsonObject{{QStringLiteral("playwright_browser"), browser}});
}

void AdvancedPrefsModel::setUtilityEnabled(bool on)
{
    if (m_state.utilityEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.utilityEnabled = on; });
    startTask([this, on](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> toggling = setUtilityModelEnabled(token, on);
        co_await token.task(std::move(toggling));
    });
}

void AdvancedPrefsModel::applyProgrammaticUtilitySelection(const QString& selection)
{
    if (m_state.utilityModelSelection == selection)
        return;
    m_state.utilityModelSelection = selection;
    publish();
}

void AdvancedPrefsModel::setUtilityModelSelection(const QString& selection)
{
    if (m_state.utilityModelSelection == selection)
        return;
    mutate([&selection](AdvancedPrefsState& s) { s.utilityModelSelection = selection; });
    if (selection == QLatin1String(kCustomUtilityModelTag))
        return;
    if (selection == QLatin1String(kSelectUtilityModelTag)) {
        emit utilityModelPathRequested();
        return;
    }
    startTask([this, selection](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> setting = setUtilityModel(token, selection);
        co_await token.task(std::move(setting));
    });
}

void AdvancedPrefsModel::utilityModelPathChosen(const std::optional<QString>& path)
{
    const QString trimmed = path.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        applyProgrammaticUtilitySelection(utilitySelectionFor(m_state.utilityModelRepo));
        return;
    }
    const QString chosen = *path;
    startTask([this, chosen](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> setting = setUtilityModel(token, chosen);
        co_await token.task(std::move(setting));
    });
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

void AdvancedPrefsModel::setWebhookNewSourceName(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.webhookNewSourceName = text; });
}

void AdvancedPrefsModel::setOutboundNewSlug(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.outboundNewSlug = text; });
}

void AdvancedPrefsModel::setOutboundNewURL(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.outboundNewURL = text; });
}

void AdvancedPrefsModel::setOutboundNewLabel(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.outboundNewLabel = text; });
}

void AdvancedPrefsModel::setFileWatcherEnabled(bool on)
{
    if (m_state.fileWatcherEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.fileWatcherEnabled = on; });
    startTask([this, on](CancelToken token) -> QCoro::Task<> {
        // Only "enabled"; the store's mirror keeps the section's rules.
        const QJsonObject changes{{QStringLiteral("_config_file_watcher"), QJsonObject{{QStringLiteral("enabled"), on}}}};
        QCoro::Task<bool> saving = m_store->saveAndWait(token, changes);
        co_await token.task(std::move(saving));
        emit actionFinished();
    });
}

void AdvancedPrefsModel::setFwNewName(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.fwNewName = text; });
}

void AdvancedPrefsModel::setFwNewPath(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.fwNewPath = text; });
}

void AdvancedPrefsModel::setFwNewGlob(const QString& text)
{
    mutate([&text](AdvancedPrefsState& s) { s.fwNewGlob = text; });
}

void AdvancedPrefsModel::setFwNewCapability(const QString& capability)
{
    mutate([&capability](AdvancedPrefsState& s) { s.fwNewCapability = capability; });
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

void AdvancedPrefsModel::saveSectionKey(const QString& section, const QString& key, bool value)
{
    startTask([this, section, key, value](CancelToken token) -> QCoro::Task<> {
        // One key; the store's mirror and the backend keep the section's other keys.
        const QJsonObject changes{{section, QJsonObject{{key, value}}}};
        QCoro::Task<bool> saving = m_store->saveAndWait(token, changes);
        co_await token.task(std::move(saving));
        emit actionFinished();
    });
}

void AdvancedPrefsModel::setPersonalNoticingEnabled(bool on)
{
    if (m_state.personalNoticingEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.personalNoticingEnabled = on; });
    saveSectionKey(QStringLiteral("_config_consolidation"), QStringLiteral("personal_noticing_enabled"), on);
}

void AdvancedPrefsModel::setPersonalPatternObservationsEnabled(bool on)
{
    if (m_state.personalPatternObservationsEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.personalPatternObservationsEnabled = on; });
    saveSectionKey(QStringLiteral("_config_consolidation"), QStringLiteral("personal_pattern_observations_enabled"), on);
}

void AdvancedPrefsModel::setVaultNoticingEnabled(bool on)
{
    if (m_state.vaultNoticingEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.vaultNoticingEnabled = on; });
    saveSectionKey(QStringLiteral("_config_consolidation"), QStringLiteral("vault_noticing_enabled"), on);
}

void AdvancedPrefsModel::setVaultAmbientInjectionEnabled(bool on)
{
    if (m_state.vaultAmbientInjectionEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.vaultAmbientInjectionEnabled = on; });
    saveSectionKey(QStringLiteral("_config_vault_search"), QStringLiteral("ambient_foreground_injection"), on);
}

void AdvancedPrefsModel::setReflectionEnabled(bool on)
{
    if (m_state.reflectionEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.reflectionEnabled = on; });
    saveSectionKey(QStringLiteral("_config_ledger_reflection"), QStringLiteral("enabled"), on);
}

void AdvancedPrefsModel::setTextEvolutionEnabled(bool on)
{
    const bool old = m_state.textEvolutionEnabled;
    if (old == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.textEvolutionEnabled = on; });
    startTask([this, old, on](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveTextEvolutionEnabled(token, old, on);
        co_await token.task(std::move(saving));
    });
}

QCoro::Task<> AdvancedPrefsModel::saveTextEvolutionEnabled(CancelToken token, bool oldValue, bool newValue)
{
    // The whole stored section, with only "enabled" changed.
    QJsonObject section = m_store->preferenceValue(QStringLiteral("_config_text_evolution"));
    section.insert(QStringLiteral("enabled"), newValue);
    const QJsonObject changes{{QStringLiteral("_config_text_evolution"), section}};
    QCoro::Task<bool> saving = m_store->saveAndWait(token, changes);
    const bool saved = co_await token.task(std::move(saving));
    if (!saved && m_state.textEvolutionEnabled == newValue) {
        m_state.textEvolutionEnabled = oldValue;
        publish();
    }
    emit actionFinished();
}

void AdvancedPrefsModel::saveSkillsSetting(const QString& key, const QJsonValue& value)
{
    if (m_store)
        m_store->savePreferences(QJsonObject{{key, value}});
}

void AdvancedPrefsModel::setSkillsCuratorIntervalHours(qint64 hours)
{
    if (m_state.skillsCuratorIntervalHours == hours)
        return;
    mutate([hours](AdvancedPrefsState& s) { s.skillsCuratorIntervalHours = hours; });
    saveSkillsSetting(QStringLiteral("skills_curator_interval_hours"), hours);
}

void AdvancedPrefsModel::setSkillsStaleAfterDays(qint64 days)
{
    if (m_state.skillsStaleAfterDays == days)
        return;
    mutate([days](AdvancedPrefsState& s) { s.skillsStaleAfterDays = days; });
    saveSkillsSetting(QStringLiteral("skills_stale_after_days"), days);
}

void AdvancedPrefsModel::setSkillsArchiveAfterDays(qint64 days)
{
    if (m_state.skillsArchiveAfterDays == days)
        return;
    mutate([days](AdvancedPrefsState& s) { s.skillsArchiveAfterDays = days; });
    saveSkillsSetting(QStringLiteral("skills_archive_after_days"), days);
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
    mutate([](AdvancedPrefsState& s) { s.showInstallAlert = false; });
}
