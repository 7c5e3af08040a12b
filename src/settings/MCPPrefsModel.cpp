#include "settings/MCPPrefsModel.h"

#include "app/DeclaredPreferences.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/SecretClipboard.h"
#include "text/DesktopLinks.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kMCPRequestTimeout{20000};
const QString kMCPEnabledKey = QStringLiteral("mcp_enabled");

PaneRequest mcpRequest(QByteArray method, QString path, std::optional<QJsonObject> body = std::nullopt)
{
    return {.method = std::move(method), .path = std::move(path), .body = std::move(body), .timeout = kMCPRequestTimeout};
}

} // namespace

bool MCPPrefsModel::State::isBusy() const
{
    return isLoadingStatus || isLoadingConfig || isSavingConfig || isDiscovering || isCheckingHealth || isLoadingPresets
           || isPreflighting;
}

std::optional<MCPPresetItem> MCPPrefsModel::State::selectedPreset() const
{
    for (const MCPPresetItem& item : presets) {
        if (item.id == selectedPresetID)
            return item;
    }
    return std::nullopt;
}

MCPPrefsModel::MCPPrefsModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel)
{
    const PaneAction::BackendSource backend = [this]() -> BackendEndpoint* { return m_viewModel ? m_viewModel->backend() : nullptr; };
    // Every operation restarts when started again. The loads of the status, the health, the
    // configuration and the preflight keep their own flags: they also run inside others.
    const auto action = [this, &backend](bool* busy = nullptr) { return new PaneAction({busy}, backend, this); };
    m_appear = action();
    m_status = action();
    m_health = action();
    m_enable = action();
    m_config = action();
    m_save = action(&m_state.isSavingConfig);
    m_validate = action();
    m_discover = action(&m_state.isDiscovering);
    m_preview = action();
    m_presets = action(&m_state.isLoadingPresets);
    m_wizardNext = action();
    m_wizardTest = action(&m_state.wizardIsTesting);
    for (PaneAction* busy : {m_save, m_discover, m_presets, m_wizardTest})
        connect(busy, &PaneAction::busyChanged, this, &MCPPrefsModel::update);
    connect(m_save, &PaneAction::finished, this, &MCPPrefsModel::configSaved);
    connect(m_discover, &PaneAction::finished, this, &MCPPrefsModel::discoveryEnded);
    connect(m_presets, &PaneAction::finished, this, &MCPPrefsModel::presetsLoaded);
    connect(m_wizardTest, &PaneAction::finished, this, &MCPPrefsModel::wizardTestEnded);

    m_enablePreference = new DeclaredPreferences(viewModel, this);
    PreferenceDeclaration enabled{kMCPEnabledKey, true,
                                  QCoreApplication::translate("MCPPrefsPane", "Enable connected tools for the agent"),
                                  PreferenceDeclaration::Saving::AwaitedKeepingEdit};
    enabled.readStore = [this](const PreferencesViewModel&) -> QJsonValue { return m_reportedEnabled; };
    m_enablePreference->add(enabled, m_state.mcpEnabled);
    connect(m_enablePreference, &DeclaredPreferences::changed, this, &MCPPrefsModel::update);
    // Whether the backend took it or not, the status says what holds now.
    connect(m_enablePreference, &DeclaredPreferences::saveFinished, this, [this] {
        m_enable->restart(PaneAction::quietly([this](CancelToken token) { return loadStatusBody(token); }));
    });
}

QString MCPPrefsModel::enabledKey()
{
    return kMCPEnabledKey;
}

QCoro::Task<MCPPrefsModel::Exchange> MCPPrefsModel::exchange(CancelToken token, PaneAction* action, PaneRequest request,
                                                             QString unavailable, QString prefix)
{
    QCoro::Task<BackendReply> sending = action->send(token, std::move(request));
    const BackendReply reply = co_await token.task(std::move(sending));
    Exchange outcome{std::nullopt, reply};
    if (!reply.status)
        outcome.failure = unavailable;
    else if (*reply.status != 200)
        // The reply's "error" text, else the operation's text with the status code.
        outcome.failure = MCPReplies::replyErrorMessage(outcome.body())
                              .value_or(prefix + QString::number(*reply.status) + QStringLiteral(")."));
    co_return outcome;
}

template<typename Parse>
QCoro::Task<std::invoke_result_t<Parse, const QByteArray&>>
MCPPrefsModel::parsedExchange(CancelToken token, PaneAction* action, PaneRequest request, QString unavailable, QString prefix,
                              std::optional<QString> State::*error, Parse parse, QString invalid)
{
    m_state.*error = std::nullopt;
    update();
    QCoro::Task<Exchange> sending = exchange(token, action, std::move(request), unavailable, prefix);
    const Exchange reply = co_await token.task(std::move(sending));
    if (reply.failure) {
        m_state.*error = reply.failure;
        co_return std::nullopt;
    }
    std::invoke_result_t<Parse, const QByteArray&> parsed = parse(reply.body());
    if (!parsed)
        m_state.*error = invalid;
    co_return parsed;
}

void MCPPrefsModel::update()
{
    emit changed();
}

void MCPPrefsModel::appear()
{
    m_appear->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        co_await token.task(loadStatusBody(token));
        co_await token.task(loadConfigBody(token));
    }));
}

// ---- enable switch, status, health ----

void MCPPrefsModel::enableSwitchChanged(bool enabled)
{
    if (m_state.mcpPersistEnabled) {
        m_enablePreference->set(kMCPEnabledKey, enabled);
        return;
    }
    // No status reply says what is stored: shown, never saved.
    m_state.mcpEnabled = enabled;
    update();
}

void MCPPrefsModel::loadStatus()
{
    m_status->restart(PaneAction::quietly([this](CancelToken token) { return loadStatusBody(token); }));
}

QCoro::Task<> MCPPrefsModel::loadStatusBody(CancelToken token)
{
    m_state.mcpPersistEnabled = false;
    m_state.isLoadingStatus = true;
    QCoro::Task<std::optional<MCPStatusReply>> sending = parsedExchange(
        token, m_status, mcpRequest("GET", QStringLiteral("/preferences/mcp/status")), QStringLiteral("Backend not running."),
        QStringLiteral("Status request failed ("), &State::statusError, &MCPReplies::parseStatusResponse,
        QStringLiteral("Invalid status response."));
    if (const std::optional<MCPStatusReply> status = co_await token.task(std::move(sending)); status) {
        m_state.sdkInstalled = status->sdkInstalled;
        m_state.configExists = status->configExists;
        m_state.configValid = status->configValid;
        m_state.cachedToolCount = status->cachedToolCount;
        m_state.servers = status->servers;
        m_reportedEnabled = status->mcpEnabled;
        m_enablePreference->load();
        m_state.mcpPersistEnabled = true;
    }
    m_state.isLoadingStatus = false;
    update();
    emit statusLoaded();
}

void MCPPrefsModel::checkHealth()
{
    m_health->restart(PaneAction::quietly([this](CancelToken token) { return checkHealthBody(token); }));
}

QCoro::Task<> MCPPrefsModel::checkHealthBody(CancelToken token)
{
    m_state.isCheckingHealth = true;
    QCoro::Task<std::optional<QMap<QString, MCPHealthEntry>>> sending = parsedExchange(
        token, m_health, mcpRequest("POST", QStringLiteral("/preferences/mcp/health"), QJsonObject()),
        QStringLiteral("Health check failed: backend unavailable."), QStringLiteral("Health check failed ("), &State::statusError,
        &MCPReplies::parseHealthResponse, QStringLiteral("Invalid health response."));
    if (const std::optional<QMap<QString, MCPHealthEntry>> health = co_await token.task(std::move(sending)); health) {
        for (MCPServerSummary& summary : m_state.servers) {
            const auto found = health->constFind(summary.id);
            if (found == health->constEnd())
                continue;
            summary.reachable = found->reachable;
            summary.toolCount = found->toolCount;
            summary.healthError = found->error;
        }
        m_state.lastHealthCheckedAt = QDateTime::currentDateTime();
    }
    m_state.isCheckingHealth = false;
    update();
    emit healthChecked();
}

void MCPPrefsModel::copyHealthError(const QString& error)
{
    QGuiApplication::clipboard()->setText(error);
}

void MCPPrefsModel::openDataFolder()
{
    DesktopLinks::open(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/.kavo")));
}

QString MCPPrefsModel::healthTime(const QDateTime& when)
{
    // One locale, read once, serves the whole run.
    static const QLocale locale;
    return locale.toString(when.time(), QLocale::ShortFormat);
}

// ---- discovery ----

void MCPPrefsModel::discoverTools()
{
    m_discover->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<MCPDiscoverResult>> sending = parsedExchange(
            token, m_discover, mcpRequest("POST", QStringLiteral("/preferences/mcp/discover")),
            QStringLiteral("Discover failed: backend unavailable."), QStringLiteral("Discover failed ("), &State::statusError,
            &MCPReplies::parseDiscoverResponse, QStringLiteral("Discover response was invalid."));
        if (std::optional<MCPDiscoverResult> result = co_await token.task(std::move(sending)); result) {
            m_state.discoverResult = *result;
            m_state.showDiscoverSheet = true;
            update();
            co_await token.task(loadStatusBody(token));
        }
    }));
}

// ---- configuration editor ----

void MCPPrefsModel::loadConfig()
{
    m_config->restart(PaneAction::quietly([this](CancelToken token) { return loadConfigBody(token); }));
}

QCoro::Task<> MCPPrefsModel::loadConfigBody(CancelToken token)
{
    m_state.isLoadingConfig = true;
    m_state.configError.reset();
    update();
    const PaneRequest request = mcpRequest("GET", QStringLiteral("/preferences/mcp/config"));
    QCoro::Task<Exchange> sending = exchange(token, m_config, request, QStringLiteral("Backend not running."),
                                             QStringLiteral("Config load failed ("));
    const Exchange reply = co_await token.task(std::move(sending));
    std::optional<QString> text;
    if (const std::optional<QJsonValue> document = reply.reply.json())
        text = MCPConfigDocument::serializeConfigDocument(*document);
    if (reply.failure) {
        m_state.configError = reply.failure;
    } else if (text) {
        m_state.configText = *text;
        m_state.originalConfigText = *text;
    } else {
        m_state.configError = QStringLiteral("Invalid config response.");
    }
    m_state.isLoadingConfig = false;
    update();
    emit configLoaded();
}

void MCPPrefsModel::saveConfig()
{
    m_save->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        m_state.configError.reset();
        update();
        // What is sent is what counts as saved, even when the user types on while the save runs.
        const QString sentText = m_state.configText;
        const std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(sentText);
        if (!document) {
            m_state.configError = QStringLiteral("Config must be valid JSON object.");
            co_return;
        }
        const PaneRequest request = mcpRequest("PUT", QStringLiteral("/preferences/mcp/config"), document);
        QCoro::Task<Exchange> sending = exchange(token, m_save, request, QStringLiteral("Save failed: backend unavailable."),
                                                 QStringLiteral("Save failed ("));
        const Exchange reply = co_await token.task(std::move(sending));
        if (reply.failure) {
            m_state.configError = reply.failure;
        } else {
            m_state.originalConfigText = sentText;
            update();
            co_await token.task(loadStatusBody(token));
            co_await token.task(checkHealthBody(token));
        }
    }));
}

void MCPPrefsModel::copyConfig() const
{
    // Server entries can hold bearer tokens and API keys.
    copyTextToClipboard(m_state.configText, /*secret=*/true);
}

void MCPPrefsModel::exportConfig(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_state.configText.toUtf8()) < 0 || !file.commit()) {
        m_state.configError = QStringLiteral("Export failed: ") + file.errorString();
        update();
    }
}

QStringList MCPPrefsModel::knownConfigPaths()
{
    QStringList paths;
    const QString home = QDir::homePath();
    for (const char* suffix : {"/.cursor/mcp.json", "/.claude/mcp.json", "/.config/mcp/mcp.json"}) {
        const QString path = home + QLatin1String(suffix);
        if (QFileInfo::exists(path))
            paths.append(path);
    }
    return paths;
}

void MCPPrefsModel::importCursorConfig()
{
    const QString path = QDir::homePath() + QStringLiteral("/.cursor/mcp.json");
    if (!QFileInfo::exists(path)) {
        m_state.configError = QStringLiteral("Cursor MCP config not found at ") + path + QStringLiteral(".");
        update();
        return;
    }
    previewImport(path);
}

// ---- validation ----

void MCPPrefsModel::validateDraft()
{
    m_validate->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        m_state.isPreflighting = true;
        m_state.validateDraftStatus.clear();
        m_state.configError.reset();
        update();
        const std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(m_state.configText);
        if (!document) {
            m_state.configError = QStringLiteral("Config must be valid JSON object.");
        } else {
            const PaneRequest request =
                mcpRequest("POST", QStringLiteral("/preferences/mcp/preflight"), QJsonObject{{QStringLiteral("config"), *document}});
            QCoro::Task<Exchange> sending = exchange(token, m_validate, request, QStringLiteral("Validation failed: backend unavailable."),
                                                     QStringLiteral("Validation failed ("));
            const Exchange reply = co_await token.task(std::move(sending));
            m_state.validateDraftStatus = reply.failure.value_or(
                MCPReplies::preflightSummary(reply.body()).value_or(QStringLiteral("Validation response was invalid.")));
        }
        m_state.isPreflighting = false;
        update();
        emit draftValidated();
    }));
}

// ---- import preview ----

void MCPPrefsModel::previewImport(const QString& path)
{
    m_preview->restart(PaneAction::quietly([this, path](CancelToken token) -> QCoro::Task<> {
        m_state.isLoadingConfig = true;
        m_state.importSourcePath = path;
        const QJsonObject body{{QStringLiteral("path"), path}, {QStringLiteral("on_conflict"), m_state.importConflictPolicy}};
        QCoro::Task<std::optional<MCPImportPreviewState>> sending = parsedExchange(
            token, m_preview, mcpRequest("POST", QStringLiteral("/preferences/mcp/import/preview"), body),
            QStringLiteral("Import preview failed: backend unavailable."), QStringLiteral("Import preview failed ("),
            &State::configError, &MCPReplies::parseImportPreview, QStringLiteral("Invalid import preview response."));
        if (std::optional<MCPImportPreviewState> preview = co_await token.task(std::move(sending)); preview) {
            m_state.importPreview = *preview;
            m_state.showImportPreview = true;
        }
        m_state.isLoadingConfig = false;
        update();
        emit importPreviewEnded();
    }));
}

void MCPPrefsModel::recomputeImportPreview()
{
    if (m_state.importSourcePath)
        previewImport(*m_state.importSourcePath);
}

void MCPPrefsModel::applyImportPreview()
{
    if (!m_state.importPreview)
        return;
    m_state.configText = m_state.importPreview->mergedText;
    m_state.showImportPreview = false;
    update();
}

// ---- presets ----

void MCPPrefsModel::loadPresets()
{
    m_presets->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QList<MCPPresetItem>>> sending = parsedExchange(
            token, m_presets, mcpRequest("GET", QStringLiteral("/preferences/mcp/presets")),
            QStringLiteral("Preset load failed: backend unavailable."), QStringLiteral("Preset load failed ("), &State::configError,
            &MCPReplies::parsePresetsResponse, QStringLiteral("Preset response was invalid."));
        if (std::optional<QList<MCPPresetItem>> items = co_await token.task(std::move(sending)); items) {
            m_state.presets = *items;
            m_state.selectedPresetID.clear();
            if (!items->isEmpty())
                m_state.selectedPresetID = items->first().id;
            m_state.preset = MCPPresetFields();
            m_state.showPresetSheet = true;
        }
    }));
}

void MCPPrefsModel::insertPreset()
{
    const std::optional<MCPPresetItem> preset = m_state.selectedPreset();
    if (!preset)
        return;
    const QJsonValue resolved = MCPConfigDocument::replacingPlaceholders(preset->templateObject, m_state.preset.placeholderValues());
    const QJsonValue resolvedServers = resolved.toObject().value(QLatin1String("mcpServers"));
    std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(m_state.configText);
    if (!resolved.isObject() || !resolvedServers.isObject()) {
        m_state.configError = QStringLiteral("Preset could not be resolved.");
    } else if (!document) {
        m_state.configError = QStringLiteral("Config must be valid JSON before inserting preset.");
    } else {
        QJsonObject updated = *document;
        updated.insert(QStringLiteral("mcpServers"), MCPConfigDocument::configServers(updated));
        const QJsonObject servers = resolvedServers.toObject();
        for (auto it = servers.begin(); it != servers.end(); ++it) {
            if (it.value().isObject())
                updated = MCPConfigDocument::addingServerEntry(updated, it.key(), it.value().toObject());
        }
        if (const std::optional<QString> text = MCPConfigDocument::serializeConfigDocument(updated))
            m_state.configText = *text;
        else
            m_state.configError = QStringLiteral("Failed to insert preset.");
    }
    update();
}

// ---- add-server wizard ----

void MCPPrefsModel::openAddServerWizard()
{
    m_state.wizardStep = 1;
    m_state.wizard = MCPWizardFields();
    m_state.wizardTestStatus.clear();
    m_state.wizardPreflightIssues.clear();
    m_state.wizardFromLink = false;
    m_state.showWizard = true;
    update();
}

void MCPPrefsModel::applyAddServerRequest(const QVariantMap& userInfo)
{
    if (userInfo.isEmpty())
        return;
    for (auto it = userInfo.begin(); it != userInfo.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return;
    }
    openAddServerWizard();
    MCPWizardFields& fields = m_state.wizard;
    const auto fill = [&userInfo](const char* key, QString& field) {
        if (userInfo.contains(QLatin1String(key)))
            field = userInfo.value(QLatin1String(key)).toString();
    };
    fill("server_id", fields.serverID);
    fields.transport = userInfo.value(QStringLiteral("transport")).toString() == QLatin1String("stdio") ? QStringLiteral("stdio")
                                                                                                        : QStringLiteral("http");
    fill("url", fields.url);
    fill("token", fields.token);
    fill("command", fields.command);
    fill("args", fields.args);
    fill("cwd", fields.cwd);
    m_state.wizardFromLink = true;
    update();
}

void MCPPrefsModel::wizardBack()
{
    m_state.wizardStep = std::max(1, m_state.wizardStep - 1);
    update();
}

void MCPPrefsModel::wizardNext()
{
    if (m_state.wizardStep == 1) {
        m_state.wizardStep = 2;
        update();
        return;
    }
    m_wizardNext->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        const bool passed = co_await token.task(preflightWizardServer(token));
        if (passed) {
            m_state.wizardStep = std::min(3, m_state.wizardStep + 1);
            update();
        }
    }));
}

QCoro::Task<bool> MCPPrefsModel::preflightWizardServer(CancelToken token)
{
    m_state.isPreflighting = true;
    m_state.wizardPreflightIssues.clear();
    update();
    QStringList issues;
    bool passed = false;
    const std::optional<QJsonObject> body = m_state.wizard.wizardCheckBody(m_state.configText);
    if (m_state.wizard.trimmedServerID().isEmpty()) {
        issues = QStringList{QStringLiteral("Server ID is required.")};
    } else if (!body) {
        issues = QStringList{QStringLiteral("Current config JSON is invalid.")};
    } else {
        const MCPWizardFields sentFields = m_state.wizard;
        const PaneRequest request = mcpRequest("POST", QStringLiteral("/preferences/mcp/preflight"), body);
        QCoro::Task<Exchange> sending = exchange(token, m_wizardNext, request, QStringLiteral("Preflight failed: backend unavailable."),
                                                 QStringLiteral("Preflight failed ("));
        const Exchange reply = co_await token.task(std::move(sending));
        const std::optional<QList<QJsonObject>> servers = MCPReplies::preflightServers(reply.body());
        if (reply.failure) {
            issues = QStringList{*reply.failure};
        } else if (!servers || servers->isEmpty()) {
            issues = QStringList{QStringLiteral("Invalid preflight response.")};
        } else {
            issues = MCPReplies::preflightIssueLines(MCPReplies::preflightIssues(servers->first()), sentFields.transport,
                                                     sentFields.command);
            passed = issues.isEmpty();
        }
    }
    m_state.wizardPreflightIssues = issues;
    m_state.isPreflighting = false;
    update();
    emit wizardPreflightEnded(passed);
    co_return passed;
}

void MCPPrefsModel::testWizardServer()
{
    m_wizardTest->restart(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        m_state.wizardTestStatus.clear();
        update();
        QString status = co_await token.task(wizardTestOutcome(token));
        m_state.wizardTestStatus = status;
    }));
}

QCoro::Task<QString> MCPPrefsModel::wizardTestOutcome(CancelToken token)
{
    if (m_state.wizard.trimmedServerID().isEmpty())
        co_return QStringLiteral("Server ID is required.");
    const bool passed = co_await token.task(preflightWizardServer(token));
    if (!passed) {
        if (m_state.wizardPreflightIssues.isEmpty())
            co_return QStringLiteral("Preflight failed.");
        const QString first = m_state.wizardPreflightIssues.first();
        co_return first;
    }
    const std::optional<QJsonObject> body = m_state.wizard.wizardCheckBody(m_state.configText);
    if (!body)
        co_return QStringLiteral("Current config JSON is invalid.");
    const PaneRequest request = mcpRequest("POST", QStringLiteral("/preferences/mcp/health_body"), body);
    QCoro::Task<Exchange> sending = exchange(token, m_wizardTest, request, QStringLiteral("Test failed: backend unavailable."),
                                             QStringLiteral("Test failed ("));
    const Exchange reply = co_await token.task(std::move(sending));
    if (reply.failure)
        co_return *reply.failure;
    const QString summary = MCPReplies::connectionTestSummary(reply.body()).value_or(QStringLiteral("Invalid test response."));
    co_return summary;
}

void MCPPrefsModel::insertWizardServer()
{
    const std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(m_state.configText);
    if (!document) {
        m_state.configError = QStringLiteral("Config must be valid JSON before inserting server.");
    } else {
        const QString trimmed = m_state.wizard.trimmedServerID();
        const QString wanted = trimmed.isEmpty() ? QStringLiteral("server") : trimmed;
        const QJsonObject updated = MCPConfigDocument::addingServerEntry(*document, wanted, m_state.wizard.buildWizardServerEntry());
        if (const std::optional<QString> text = MCPConfigDocument::serializeConfigDocument(updated))
            m_state.configText = *text;
        else
            m_state.configError = QStringLiteral("Failed to insert server.");
    }
    m_state.showWizard = false;
    update();
}

void MCPPrefsModel::setConfigText(const QString& text)
{
    if (m_state.configText != text)
        assign(&State::configText, text);
}
