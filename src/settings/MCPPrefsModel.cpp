#include "settings/MCPPrefsModel.h"

#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"
#include "platform/SecretClipboard.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kMCPRequestTimeout{20000};

// The reply's "error" text, else the operation's text with the status code.
QString mcpStatusFailure(const BackendReply& reply, const QString& prefix)
{
    if (const std::optional<QString> message = MCPReplies::replyErrorMessage(reply.data.value_or(QByteArray())))
        return *message;
    return prefix + QString::number(reply.status.value_or(0)) + QStringLiteral(").");
}

// An operation's text for a reply other than 200: `unavailable` without an HTTP reply, else
// mcpStatusFailure with `prefix`; nothing for a 200.
std::optional<QString> mcpFailure(const BackendReply& reply, const QString& unavailable, const QString& prefix)
{
    if (!reply.status)
        return unavailable;
    if (*reply.status != 200)
        return mcpStatusFailure(reply, prefix);
    return std::nullopt;
}

QByteArray mcpReplyBody(const BackendReply& reply)
{
    return reply.data.value_or(QByteArray());
}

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
    if (m_state.mcpEnabled == enabled)
        return;
    m_state.mcpEnabled = enabled;
    update();
    if (!m_state.mcpPersistEnabled)
        return;
    m_enable->restart(PaneAction::quietly([this, enabled](CancelToken token) -> QCoro::Task<> {
        if (m_viewModel) {
            const QJsonObject changes{{QStringLiteral("mcp_enabled"), enabled}};
            (void)co_await token.task(m_viewModel->saveAndWait(token, changes));
        }
        co_await token.task(loadStatusBody(token));
    }));
}

void MCPPrefsModel::loadStatus()
{
    m_status->restart(PaneAction::quietly([this](CancelToken token) { return loadStatusBody(token); }));
}

QCoro::Task<> MCPPrefsModel::loadStatusBody(CancelToken token)
{
    m_state.mcpPersistEnabled = false;
    m_state.isLoadingStatus = true;
    m_state.statusError.reset();
    update();
    QCoro::Task<BackendReply> sending = m_status->send(token, mcpRequest("GET", QStringLiteral("/preferences/mcp/status")));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure =
            mcpFailure(reply, QStringLiteral("Backend not running."), QStringLiteral("Status request failed ("))) {
        m_state.statusError = failure;
    } else if (const std::optional<MCPStatusReply> status = MCPReplies::parseStatusResponse(mcpReplyBody(reply))) {
        m_state.sdkInstalled = status->sdkInstalled;
        m_state.configExists = status->configExists;
        m_state.configValid = status->configValid;
        m_state.mcpEnabled = status->mcpEnabled;
        m_state.cachedToolCount = status->cachedToolCount;
        m_state.servers = status->servers;
        m_state.mcpPersistEnabled = true;
    } else {
        m_state.statusError = QStringLiteral("Invalid status response.");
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
    m_state.statusError.reset();
    update();
    const std::optional<QJsonObject> body = QJsonObject();
    QCoro::Task<BackendReply> sending = m_health->send(token, mcpRequest("POST", QStringLiteral("/preferences/mcp/health"), body));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure = mcpFailure(reply, QStringLiteral("Health check failed: backend unavailable."),
                                                          QStringLiteral("Health check failed ("))) {
        m_state.statusError = failure;
    } else if (const auto health = MCPReplies::parseHealthResponse(mcpReplyBody(reply))) {
        QList<MCPServerSummary> merged = m_state.servers;
        for (MCPServerSummary& summary : merged) {
            const auto found = health->constFind(summary.id);
            if (found == health->constEnd())
                continue;
            summary.reachable = found->reachable;
            summary.toolCount = found->toolCount;
            summary.healthError = found->error;
        }
        m_state.servers = merged;
        m_state.lastHealthCheckedAt = QDateTime::currentDateTime();
    } else {
        m_state.statusError = QStringLiteral("Invalid health response.");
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/.kavo")));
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
    m_discover->restart(PaneAction::quietly([this](CancelToken token) { return discoverBody(token); }));
}

QCoro::Task<> MCPPrefsModel::discoverBody(CancelToken token)
{
    m_state.statusError.reset();
    update();
    QCoro::Task<BackendReply> sending = m_discover->send(token, mcpRequest("POST", QStringLiteral("/preferences/mcp/discover")));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure =
            mcpFailure(reply, QStringLiteral("Discover failed: backend unavailable."), QStringLiteral("Discover failed ("))) {
        m_state.statusError = failure;
    } else if (std::optional<MCPDiscoverResult> result = MCPReplies::parseDiscoverResponse(mcpReplyBody(reply))) {
        m_state.discoverResult = *result;
        m_state.showDiscoverSheet = true;
        update();
        co_await token.task(loadStatusBody(token));
    } else {
        m_state.statusError = QStringLiteral("Discover response was invalid.");
    }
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
    QCoro::Task<BackendReply> sending = m_config->send(token, mcpRequest("GET", QStringLiteral("/preferences/mcp/config")));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure =
            mcpFailure(reply, QStringLiteral("Backend not running."), QStringLiteral("Config load failed ("))) {
        m_state.configError = failure;
    } else {
        const std::optional<QJsonValue> document = reply.json();
        std::optional<QString> text;
        if (document)
            text = MCPConfigDocument::serializeConfigDocument(*document);
        if (text) {
            m_state.configText = *text;
            m_state.originalConfigText = *text;
        } else {
            m_state.configError = QStringLiteral("Invalid config response.");
        }
    }
    m_state.isLoadingConfig = false;
    update();
    emit configLoaded();
}

void MCPPrefsModel::saveConfig()
{
    m_save->restart(PaneAction::quietly([this](CancelToken token) { return saveConfigBody(token); }));
}

QCoro::Task<> MCPPrefsModel::saveConfigBody(CancelToken token)
{
    m_state.configError.reset();
    update();
    // What is sent is what counts as saved, even when the user types on while the save runs.
    const QString sentText = m_state.configText;
    const std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(sentText);
    if (!document) {
        m_state.configError = QStringLiteral("Config must be valid JSON object.");
        co_return;
    }
    QCoro::Task<BackendReply> sending = m_save->send(token, mcpRequest("PUT", QStringLiteral("/preferences/mcp/config"), document));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure =
            mcpFailure(reply, QStringLiteral("Save failed: backend unavailable."), QStringLiteral("Save failed ("))) {
        m_state.configError = failure;
    } else {
        m_state.originalConfigText = sentText;
        update();
        co_await token.task(loadStatusBody(token));
        co_await token.task(checkHealthBody(token));
    }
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
    m_validate->restart(PaneAction::quietly([this](CancelToken token) { return validateDraftBody(token); }));
}

QCoro::Task<> MCPPrefsModel::validateDraftBody(CancelToken token)
{
    m_state.isPreflighting = true;
    m_state.validateDraftStatus.clear();
    m_state.configError.reset();
    update();
    const std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(m_state.configText);
    if (!document) {
        m_state.configError = QStringLiteral("Config must be valid JSON object.");
        m_state.isPreflighting = false;
        update();
        emit draftValidated();
        co_return;
    }
    const std::optional<QJsonObject> body = QJsonObject{{QStringLiteral("config"), *document}};
    QCoro::Task<BackendReply> sending = m_validate->send(token, mcpRequest("POST", QStringLiteral("/preferences/mcp/preflight"), body));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure =
            mcpFailure(reply, QStringLiteral("Validation failed: backend unavailable."), QStringLiteral("Validation failed ("))) {
        m_state.validateDraftStatus = *failure;
    } else {
        m_state.validateDraftStatus = MCPReplies::preflightSummary(mcpReplyBody(reply))
                                          .value_or(QStringLiteral("Validation response was invalid."));
    }
    m_state.isPreflighting = false;
    update();
    emit draftValidated();
}

// ---- import preview ----

void MCPPrefsModel::previewImport(const QString& path)
{
    m_preview->restart(PaneAction::quietly([this, path](CancelToken token) { return previewImportBody(token, path); }));
}

QCoro::Task<> MCPPrefsModel::previewImportBody(CancelToken token, QString path)
{
    m_state.isLoadingConfig = true;
    m_state.configError.reset();
    m_state.importSourcePath = path;
    update();
    const std::optional<QJsonObject> body = QJsonObject{{QStringLiteral("path"), path},
                                                         {QStringLiteral("on_conflict"), m_state.importConflictPolicy}};
    QCoro::Task<BackendReply> sending = m_preview->send(token, mcpRequest("POST", QStringLiteral("/preferences/mcp/import/preview"), body));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure = mcpFailure(reply, QStringLiteral("Import preview failed: backend unavailable."),
                                                          QStringLiteral("Import preview failed ("))) {
        m_state.configError = failure;
    } else if (std::optional<MCPImportPreviewState> preview = MCPReplies::parseImportPreview(mcpReplyBody(reply))) {
        m_state.importPreview = *preview;
        m_state.showImportPreview = true;
    } else {
        m_state.configError = QStringLiteral("Invalid import preview response.");
    }
    m_state.isLoadingConfig = false;
    update();
    emit importPreviewEnded();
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
    m_presets->restart(PaneAction::quietly([this](CancelToken token) { return loadPresetsBody(token); }));
}

QCoro::Task<> MCPPrefsModel::loadPresetsBody(CancelToken token)
{
    m_state.configError.reset();
    update();
    QCoro::Task<BackendReply> sending = m_presets->send(token, mcpRequest("GET", QStringLiteral("/preferences/mcp/presets")));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure = mcpFailure(reply, QStringLiteral("Preset load failed: backend unavailable."),
                                                          QStringLiteral("Preset load failed ("))) {
        m_state.configError = failure;
    } else if (std::optional<QList<MCPPresetItem>> items = MCPReplies::parsePresetsResponse(mcpReplyBody(reply))) {
        m_state.presets = *items;
        m_state.selectedPresetID.clear();
        if (!items->isEmpty())
            m_state.selectedPresetID = items->first().id;
        m_state.presetServerID.clear();
        m_state.presetURL.clear();
        m_state.presetToken.clear();
        m_state.presetPackageName.clear();
        m_state.presetModuleName.clear();
        m_state.showPresetSheet = true;
    } else {
        m_state.configError = QStringLiteral("Preset response was invalid.");
    }
}

void MCPPrefsModel::insertPreset()
{
    const std::optional<MCPPresetItem> preset = m_state.selectedPreset();
    if (!preset)
        return;
    const QList<QPair<QString, QString>> pairs{{QStringLiteral("{{SERVER_ID}}"), m_state.presetServerID},
                                               {QStringLiteral("{{URL}}"), m_state.presetURL},
                                               {QStringLiteral("{{TOKEN}}"), m_state.presetToken},
                                               {QStringLiteral("{{PACKAGE_NAME}}"), m_state.presetPackageName},
                                               {QStringLiteral("{{MODULE_NAME}}"), m_state.presetModuleName}};
    const QJsonValue resolved = MCPConfigDocument::replacingPlaceholders(preset->templateObject, pairs);
    const QJsonValue resolvedServers = resolved.toObject().value(QLatin1String("mcpServers"));
    if (!resolved.isObject() || !resolvedServers.isObject()) {
        m_state.configError = QStringLiteral("Preset could not be resolved.");
        update();
        return;
    }
    std::optional<QJsonObject> document = MCPConfigDocument::parseConfigDocument(m_state.configText);
    if (!document) {
        m_state.configError = QStringLiteral("Config must be valid JSON before inserting preset.");
        update();
        return;
    }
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
    const std::optional<QJsonObject> draft = m_state.wizard.wizardDraftConfig(m_state.configText);
    if (m_state.wizard.trimmedServerID().isEmpty()) {
        issues = QStringList{QStringLiteral("Server ID is required.")};
    } else if (!draft) {
        issues = QStringList{QStringLiteral("Current config JSON is invalid.")};
    } else {
        const std::optional<QJsonObject> body = QJsonObject{
            {QStringLiteral("config"), *draft},
            {QStringLiteral("server_ids"), QJsonArray{m_state.wizard.trimmedServerID()}}};
        const MCPWizardFields sentFields = m_state.wizard;
        QCoro::Task<BackendReply> sending = m_wizardNext->send(token, mcpRequest("POST", QStringLiteral("/preferences/mcp/preflight"), body));
        const BackendReply reply = co_await token.task(std::move(sending));
        const std::optional<QList<QJsonObject>> servers = MCPReplies::preflightServers(mcpReplyBody(reply));
        if (const std::optional<QString> failure =
                mcpFailure(reply, QStringLiteral("Preflight failed: backend unavailable."), QStringLiteral("Preflight failed ("))) {
            issues = QStringList{*failure};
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
    m_wizardTest->restart(PaneAction::quietly([this](CancelToken token) { return testWizardBody(token); }));
}

QCoro::Task<> MCPPrefsModel::testWizardBody(CancelToken token)
{
    m_state.wizardTestStatus.clear();
    update();
    QString status = co_await token.task(wizardTestOutcome(token));
    m_state.wizardTestStatus = status;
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
    const std::optional<QJsonObject> draft = m_state.wizard.wizardDraftConfig(m_state.configText);
    if (!draft)
        co_return QStringLiteral("Current config JSON is invalid.");
    const std::optional<QJsonObject> body = QJsonObject{
        {QStringLiteral("config"), *draft}, {QStringLiteral("server_ids"), QJsonArray{m_state.wizard.trimmedServerID()}}};
    QCoro::Task<BackendReply> sending = m_wizardTest->send(token, mcpRequest("POST", QStringLiteral("/preferences/mcp/health_body"), body));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (const std::optional<QString> failure =
            mcpFailure(reply, QStringLiteral("Test failed: backend unavailable."), QStringLiteral("Test failed (")))
        co_return *failure;
    const std::optional<QList<QJsonObject>> servers = MCPReplies::preflightServers(mcpReplyBody(reply));
    if (!servers || servers->isEmpty())
        co_return QStringLiteral("Invalid test response.");
    const QJsonObject first = servers->first();
    const QJsonValue count = first.value(QLatin1String("tool_count"));
    qint64 tools = 0;
    if (count.isDouble() && count.toDouble() == double(qint64(count.toDouble())))
        tools = qint64(count.toDouble());
    if (boolMember(first, QStringLiteral("reachable"), false)) {
        const QString connected = QStringLiteral("Connected (") + QString::number(tools) + QStringLiteral(" tools).");
        co_return connected;
    }
    const QString failed = QStringLiteral("Connection failed: ") + stringMember(first, QStringLiteral("error"));
    co_return failed;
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

// ---- bound fields ----

void MCPPrefsModel::setConfigText(const QString& text)
{
    if (m_state.configText == text)
        return;
    m_state.configText = text;
    update();
}

void MCPPrefsModel::setImportConflictPolicy(const QString& policy)
{
    m_state.importConflictPolicy = policy;
    update();
}

void MCPPrefsModel::setSelectedPresetID(const QString& id)
{
    m_state.selectedPresetID = id;
    update();
}

void MCPPrefsModel::setPresetFields(const QString& serverID, const QString& url, const QString& token,
                                    const QString& packageName, const QString& moduleName)
{
    m_state.presetServerID = serverID;
    m_state.presetURL = url;
    m_state.presetToken = token;
    m_state.presetPackageName = packageName;
    m_state.presetModuleName = moduleName;
    update();
}

void MCPPrefsModel::setWizardFields(const MCPWizardFields& fields)
{
    m_state.wizard = fields;
    update();
}

void MCPPrefsModel::setShowDiscoverSheet(bool shown)
{
    m_state.showDiscoverSheet = shown;
    update();
}

void MCPPrefsModel::setShowImportPreview(bool shown)
{
    m_state.showImportPreview = shown;
    update();
}

void MCPPrefsModel::setShowPresetSheet(bool shown)
{
    m_state.showPresetSheet = shown;
    update();
}

void MCPPrefsModel::setShowWizard(bool shown)
{
    m_state.showWizard = shown;
    update();
}
