// The Advanced pane's status chain: what only the backend knows, read after every load.
#include "settings/AdvancedPrefsModel.h"

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>

#include <array>

QCoro::Task<std::optional<QJsonObject>> AdvancedPrefsModel::statusObject(CancelToken token, QString path, bool waits)
{
    PaneRequest request{"GET", path};
    request.waitsForBackend = waits;
    QCoro::Task<BackendReply> sending = m_statusReads->send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (waits && !reply.isOK())
        co_return std::nullopt;
    co_return jsonObjectOf(reply.data.value_or(QByteArray()));
}

QCoro::Task<> AdvancedPrefsModel::refreshStatuses(CancelToken token)
{
    QCoro::Task<bool> transcription = loadTranscriptionStatus(token);
    const bool loaded = co_await token.task(std::move(transcription));
    // The wait for a running install is the model's one poll; the chain goes on beside it.
    if (loaded && m_state.transcriptionInstallingRemote)
        startTranscriptionPoll();
    // The rest one after another, in this order.
    using Load = QCoro::Task<> (AdvancedPrefsModel::*)(CancelToken);
    static constexpr std::array<Load, 8> loads{
        &AdvancedPrefsModel::loadPlaywrightStatus, &AdvancedPrefsModel::loadUtilityModelStatus,
        &AdvancedPrefsModel::loadCapabilityMetrics, &AdvancedPrefsModel::loadWebhookStatus,
        &AdvancedPrefsModel::loadOutboundWebhooks, &AdvancedPrefsModel::loadReflectionStatus,
        &AdvancedPrefsModel::loadArchivedWorkflows, &AdvancedPrefsModel::loadSkillsLifecycleStatus};
    for (const Load load : loads) {
        QCoro::Task<> loading = (this->*load)(token);
        co_await token.task(std::move(loading));
    }
    emit refreshFinished();
}

void AdvancedPrefsModel::startTranscriptionPoll()
{
    // Refused while one runs: there is one wait per model.
    m_transcriptionPoll->run(PaneAction::quietly([this](CancelToken token) {
        return pollTranscriptionInstall(token, kTranscriptionPollBudget);
    }));
}

QCoro::Task<> AdvancedPrefsModel::pollTranscriptionInstall(CancelToken token, int maxAttempts)
{
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        QCoro::Task<bool> loading = loadTranscriptionStatus(token);
        const bool loaded = co_await token.task(std::move(loading));
        if (loaded && !m_state.transcriptionInstallingRemote)
            co_return;
        co_await token.sleep(transcriptionPollInterval());
    }
    QCoro::Task<bool> last = loadTranscriptionStatus(token);
    co_await token.task(std::move(last));
}

QCoro::Task<bool> AdvancedPrefsModel::loadTranscriptionStatus(CancelToken token)
{
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("preferences/advanced/transcription/status"));
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    AdvancedPrefsState& s = m_state;
    s.transcriptionStatusLoaded = true;
    if (!reply) {
        s.transcriptionReady = false;
        s.transcriptionPackageInstalled = false;
        s.transcriptionModelReady = false;
        s.transcriptionDetail = tr("Could not load status. Check that Kavo is running.",
                                   "Advanced prefs: transcription status load failed");
        publish();
        co_return false;
    }
    s.transcriptionReady = reply->value(QStringLiteral("ready")).toBool(false);
    s.transcriptionPackageInstalled = reply->value(QStringLiteral("package_installed")).toBool(false);
    s.transcriptionModelReady = reply->value(QStringLiteral("model_ready")).toBool(false);
    s.transcriptionInstallingRemote = reply->value(QStringLiteral("installing")).toBool(false);
    s.transcriptionAppleSilicon = reply->value(QStringLiteral("apple_silicon")).toBool(true);
    s.transcriptionDetail = stringMember(*reply, QStringLiteral("detail"));
    const QString error = stringMember(*reply, QStringLiteral("error"));
    const QJsonValue prefOn = reply->value(QStringLiteral("pref_on"));
    if (error.isEmpty() && prefOn.isBool() && s.localTranscriptionEnabled != prefOn.toBool()) {
        // Shown only: nothing is saved.
        s.localTranscriptionEnabled = prefOn.toBool();
    }
    publish();
    co_return true;
}

QCoro::Task<> AdvancedPrefsModel::loadPlaywrightStatus(CancelToken token)
{
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("preferences/advanced/playwright/status"));
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    AdvancedPrefsState& s = m_state;
    if (!reply) {
        s.webActStatusLoaded = false;
        publish();
        co_return;
    }
    s.playwrightAvailable = reply->value(QStringLiteral("available")).toBool(false);
    s.playwrightBrowsersReady = reply->value(QStringLiteral("browsers_ready")).toBool(s.playwrightAvailable);
    s.webActConfigEnabled = reply->value(QStringLiteral("web_act_config_enabled")).toBool(true);
    s.webActStatusLoaded = true;
    publish();
}

QCoro::Task<> AdvancedPrefsModel::loadUtilityModelStatus(CancelToken token)
{
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("preferences/utility_model/status"));
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    if (!reply)
        co_return;
    AdvancedPrefsState& s = m_state;
    s.utilityAvailable = reply->value(QStringLiteral("available")).toBool(false);
    s.utilityLoaded = reply->value(QStringLiteral("loaded")).toBool(false);
    // Shown, never sent back: the switch sends its toggle only for the user's own change.
    s.utilityEnabled = reply->value(QStringLiteral("enabled")).toBool(true);
    s.utilityLastError = stringMember(*reply, QStringLiteral("last_error"));
    s.utilityModelRepo = stringMember(*reply, QStringLiteral("model_repo"), utilityModelCandidates().first().first);
    publish();
    applyProgrammaticUtilitySelection(utilitySelectionFor(s.utilityModelRepo));
}

QCoro::Task<> AdvancedPrefsModel::loadCapabilityMetrics(CancelToken token)
{
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("evolution/capability_metrics"));
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    if (!reply) {
        QCoro::Task<> pending = loadPendingSkillsCount(token);
        co_await token.task(std::move(pending));
        co_return;
    }
    AdvancedPrefsState& s = m_state;
    s.capabilityMetricsTotal = advancedJSONInt(reply->value(QStringLiteral("signal_count"))).value_or(0);
    const std::optional<qint64> window = advancedJSONInt(reply->value(QStringLiteral("window_days")));
    s.capabilityWindowDays = window ? std::max<qint64>(1, *window) : 30;
    s.capabilitySourceRows = capabilitySourceRows(reply->value(QStringLiteral("by_source")));
    s.capabilityMetricsLoaded = true;
    publish();
    const std::optional<qint64> pendingCount = advancedJSONInt(reply->value(QStringLiteral("pending_proposals")));
    if (pendingCount) {
        s.pendingProposalCount = *pendingCount;
        publish();
        co_return;
    }
    QCoro::Task<> pending = loadPendingSkillsCount(token);
    co_await token.task(std::move(pending));
}

QCoro::Task<> AdvancedPrefsModel::loadPendingSkillsCount(CancelToken token)
{
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("evolution/pending_skills"));
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    if (!reply)
        co_return;
    m_state.pendingProposalCount = advancedJSONInt(reply->value(QStringLiteral("count"))).value_or(0);
    publish();
}

QCoro::Task<> AdvancedPrefsModel::loadWebhookStatus(CancelToken token)
{
    // Read whatever its status, and only while the backend has an address.
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("preferences/webhooks/status"), false);
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    if (!reply)
        co_return;
    AdvancedPrefsState& s = m_state;
    const QJsonValue enabled = reply->value(QStringLiteral("enabled"));
    if (enabled.isBool())
        s.webhooksEnabled = enabled.toBool();
    s.webhooksHasPrimaryToken = reply->value(QStringLiteral("has_primary_token")).toBool(false);
    const QJsonValue sources = reply->value(QStringLiteral("sources"));
    if (sources.isArray()) {
        QList<WebhookSourceRow> rows;
        bool objects = true;
        for (const QJsonValue& source : sources.toArray()) {
            objects = objects && source.isObject();
            rows.append(webhookSourceRow(source.toObject()));
        }
        if (objects)
            s.webhookSources = rows;
    }
    publish();
}

QCoro::Task<> AdvancedPrefsModel::loadOutboundWebhooks(CancelToken token)
{
    // Read whatever its status, and only while the backend has an address.
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("preferences/outbound_webhooks"), false);
    const std::optional<QJsonObject> object = co_await token.task(std::move(request));
    if (!object)
        co_return;
    const QJsonValue targets = object->value(QStringLiteral("outbound_webhooks"));
    if (!targets.isArray())
        co_return;
    QList<QJsonObject> list;
    for (const QJsonValue& target : targets.toArray()) {
        if (!target.isObject())
            co_return;
        list.append(target.toObject());
    }
    m_state.outboundWebhooks = list;
    publish();
}

QCoro::Task<> AdvancedPrefsModel::loadReflectionStatus(CancelToken token)
{
    // Read whatever its status, and only while the backend has an address.
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("background/reflection/status"), false);
    const std::optional<QJsonObject> object = co_await token.task(std::move(request));
    if (!object)
        co_return;
    AdvancedPrefsState& s = m_state;
    // Shown as the backend reports it; the stored switch is not rewritten from a status.
    s.reflectionEnabled = object->value(QStringLiteral("enabled")).toBool(s.reflectionEnabled);
    const QJsonValue lastRunValue = object->value(QStringLiteral("last_run"));
    const QJsonObject lastRun = lastRunValue.isObject() ? lastRunValue.toObject() : QJsonObject();
    s.reflectionLastWeek = stringMember(lastRun, QStringLiteral("last_week_id"));
    s.reflectionLastRanAt = stringMember(lastRun, QStringLiteral("last_run_ts"));
    publish();
}

QCoro::Task<> AdvancedPrefsModel::loadArchivedWorkflows(CancelToken token)
{
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("skills/archived"));
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    if (!reply)
        co_return;
    std::optional<QStringList> names;
    if (!readOptionalStringListMember(*reply, QStringLiteral("archived"), names))
        names.reset();
    m_state.archivedWorkflowNames = names.value_or(QStringList());
    publish();
}

QCoro::Task<> AdvancedPrefsModel::loadSkillsLifecycleStatus(CancelToken token)
{
    QCoro::Task<std::optional<QJsonObject>> request = statusObject(token, QStringLiteral("skills/lifecycle_status"));
    const std::optional<QJsonObject> reply = co_await token.task(std::move(request));
    if (!reply)
        co_return;
    m_state.skillsLifecycleInfoMessage = skillsLifecycleMessage(*reply);
    publish();
}
