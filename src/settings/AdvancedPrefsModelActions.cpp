// The Advanced pane's buttons: optional-runtime installs, the utility model, webhooks in and
// out, file-watcher rules and the self-review's "Run now".
#include "settings/AdvancedPrefsModel.h"

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PaneAction.h"
#include "app/PaneAlert.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"
#include "platform/SecretClipboard.h"

#include <QJsonArray>
#include <QMessageBox>

#include <cmath>
#include <functional>
#include <optional>

// One request of a button, what its reply shows and what is read again after it.
struct AdvancedPrefsModel::RuntimeRequest
{
    PaneAction* action = nullptr;
    PaneRequest request;
    // What the reply shows, a reply that never went out (no address) included.
    std::function<PaneActionEnd(const BackendReply&)> outcome;
    // Awaited after a reply, before its end shows; after a failed exchange only when
    // `followUpAfterFailure`.
    std::function<QCoro::Task<>(CancelToken)> followUp;
    bool followUpAfterFailure = false;
    // Not started while the backend has no address.
    bool needsAddress = false;
};

namespace {

const QString kAdvancedWebhookSources = QStringLiteral("preferences/webhooks/sources");
const QString kAdvancedOutboundWebhooks = QStringLiteral("preferences/outbound_webhooks");
const QString kAdvancedBrewInstallAnswer = QStringLiteral("install");

// A request sent only while the backend has an address, never waiting for it.
PaneRequest advancedDirectRequest(const QByteArray& method, const QString& path, std::chrono::milliseconds timeout = kBackendRequestTimeout)
{
    PaneRequest request{method, path};
    request.timeout = timeout;
    request.waitsForBackend = false;
    return request;
}

// "message", else (when read) "error", else empty; ok only for a Boolean true.
std::pair<bool, QString> advancedRuntimeReplyOutcome(const BackendReply& reply, bool readsError)
{
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (!object)
        return {false, QString()};
    const bool ok = object->value(QStringLiteral("ok")).toBool(false);
    QString message = stringMember(*object, QStringLiteral("message"));
    if (message.isEmpty() && readsError)
        message = stringMember(*object, QStringLiteral("error"));
    return {ok, message};
}

// The texts of an install or removal alert.
struct AdvancedRuntimeTexts
{
    QString successTitle;
    QString failureTitle;
    QString successFallback;
    QString failureFallback;
    bool readsError = true;
};

// Only the reply's "ok" decides; its message, else the fallback. Nothing without an address.
std::function<PaneActionEnd(const BackendReply&)> advancedRuntimeOutcome(AdvancedRuntimeTexts texts)
{
    return [texts](const BackendReply& reply) {
        if (!reply.sent)
            return PaneActionEnd::quiet();
        if (!reply.status)
            return PaneActionEnd::alerting(texts.failureTitle, backendFailureText(reply));
        const std::pair<bool, QString> outcome = advancedRuntimeReplyOutcome(reply, texts.readsError);
        QString text = outcome.first ? texts.successFallback : texts.failureFallback;
        if (!outcome.second.isEmpty())
            text = outcome.second;
        return PaneActionEnd::alerting(outcome.first ? texts.successTitle : texts.failureTitle, text);
    };
}

// A utility-model change: an alert only when it was not taken, with the reply's message, else
// `fallback`.
std::function<PaneActionEnd(const BackendReply&)> advancedUtilityOutcome(QString fallback)
{
    return [fallback](const BackendReply& reply) {
        const QString title = QStringLiteral("Utility model");
        if (!reply.sent)
            return PaneActionEnd::quiet();
        if (!reply.status)
            return PaneActionEnd::alerting(title, backendFailureText(reply));
        const std::pair<bool, QString> outcome = advancedRuntimeReplyOutcome(reply, false);
        if (outcome.first)
            return PaneActionEnd::quiet();
        return PaneActionEnd::alerting(title, outcome.second.isEmpty() ? fallback : outcome.second);
    };
}

// The webhook alert: its secret can be copied.
PaneActionEnd advancedWebhookAlert(const QString& title, const QString& text)
{
    const QList<PaneAlertButton> buttons{
        {QObject::tr("Copy secret"), QStringLiteral("copy"), QMessageBox::AcceptRole, QStringLiteral("copySecret")},
        {QObject::tr("Done"), QStringLiteral("done"), QMessageBox::RejectRole, QStringLiteral("done")}};
    return PaneActionEnd::alerting(title, text, buttons);
}

// A secret the reply carries under "hmac_secret" (or `member`), shown once.
PaneActionEnd advancedSecretAlert(const BackendReply& reply, const QString& title, const QString& member = QStringLiteral("hmac_secret"))
{
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (!object || !object->value(member).isString())
        return PaneActionEnd::quiet();
    return advancedWebhookAlert(title, object->value(member).toString());
}

// Why a webhook source or target was not created: the failed request, the backend's "error",
// else the status.
QString advancedWebhookRefusalText(const BackendReply& reply)
{
    if (!reply.status)
        return backendFailureText(reply);
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (object && object->value(QStringLiteral("error")).isString())
        return object->value(QStringLiteral("error")).toString();
    return QStringLiteral("HTTP ") + QString::number(*reply.status);
}

// A webhook source or target was created when the reply is 201 with its secret.
bool advancedWebhookCreated(const BackendReply& reply)
{
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    return reply.status == 201 && object && object->value(QStringLiteral("hmac_secret")).isString();
}

} // namespace

void AdvancedPrefsModel::runRequest(RuntimeRequest request)
{
    if (request.needsAddress && !directBaseURL())
        return;
    request.action->run([this, request](CancelToken token) { return exchange(token, request); });
}

QCoro::Task<PaneActionEnd> AdvancedPrefsModel::exchange(CancelToken token, RuntimeRequest request)
{
    QCoro::Task<BackendReply> sending = request.action->send(token, request.request);
    const BackendReply reply = co_await token.task(std::move(sending));
    PaneActionEnd end;
    if (request.outcome)
        end = request.outcome(reply);
    if (request.followUp && reply.sent && (reply.status || request.followUpAfterFailure)) {
        QCoro::Task<> followUp = request.followUp(token);
        co_await token.task(std::move(followUp));
    }
    co_return end;
}

// ---- Optional runtimes ----------------------------------------------------------------------

void AdvancedPrefsModel::installLocalTranscription()
{
    if (!canInstallTranscription())
        return;
    m_transcriptionInstall->run([this](CancelToken token) { return installTranscription(token); });
}

QCoro::Task<PaneActionEnd> AdvancedPrefsModel::installTranscription(CancelToken token)
{
    AdvancedPrefsState& s = m_state;
    const QString okTitle = tr("File transcription", "Advanced prefs: transcription install alert title");
    const QString failTitle = tr("File transcription install failed", "Advanced prefs: transcription install fail title");
    const QString completed = tr("Installation completed.", "Advanced prefs: install success fallback");
    if (!directBaseURL())
        co_return PaneActionEnd::alerting(failTitle, tr("Backend is not available. Start Kavo and try Install again.",
                                                        "Advanced prefs: transcription install no backend"));
    const PaneRequest request =
        advancedDirectRequest("POST", QStringLiteral("preferences/advanced/transcription/install"), std::chrono::seconds(3600));
    QCoro::Task<BackendReply> sending = m_transcriptionInstall->send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const bool transportFailed = !reply.status;
    bool markedBusy = false;
    bool markedSuccess = false;
    QString title = failTitle;
    QString text;
    if (transportFailed) {
        text = backendFailureText(reply);
    } else {
        const std::pair<bool, QString> outcome = advancedRuntimeReplyOutcome(reply, true);
        const int status = *reply.status;
        if (status == 429) {
            title = okTitle;
            text = tr("Too many Install attempts. Try again shortly.", "Advanced prefs: transcription install rate limited");
        } else if (status == 409) {
            title = okTitle;
            text = tr("Install is already in progress. Try again shortly.", "Advanced prefs: transcription install busy");
            markedBusy = true;
        } else if (reply.isSuccess() && outcome.first) {
            title = okTitle;
            text = completed;
            markedSuccess = true;
        } else {
            text = tr("Installation failed.", "Advanced prefs: install fail fallback");
        }
        if (!outcome.second.isEmpty())
            text = outcome.second;
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_store);
        co_await token.task(std::move(reloading));
    }
    QCoro::Task<bool> status = loadTranscriptionStatus(token);
    co_await token.task(std::move(status));
    if (s.transcriptionInstallingRemote) {
        // One wait per model: join the poll that may already run.
        startTranscriptionPoll();
        if (m_transcriptionPoll->isBusy())
            co_await token.signal(this, &AdvancedPrefsModel::transcriptionPollFinished);
    }
    if ((markedBusy || transportFailed) && !s.transcriptionInstallingRemote) {
        if (s.transcriptionReady) {
            title = okTitle;
            text = completed;
            if (!s.transcriptionDetail.isEmpty())
                text = s.transcriptionDetail;
            markedSuccess = true;
        } else if (markedBusy && !s.transcriptionDetail.isEmpty()) {
            title = failTitle;
            text = s.transcriptionDetail;
        }
    }
    if (markedSuccess)
        notifyCapabilityPrefsChanged();
    co_return PaneActionEnd::alerting(title, text);
}

void AdvancedPrefsModel::installBrewFormula()
{
    if (!canInstallBrewFormula())
        return;
    m_brewInstall->run([this](CancelToken token) { return installFormula(token); });
}

QCoro::Task<PaneActionEnd> AdvancedPrefsModel::installFormula(CancelToken token)
{
    if (!directBaseURL())
        co_return PaneActionEnd::quiet();
    const QString formula = m_state.brewFormula.trimmed();
    const QString tap = m_state.brewTap.trimmed();
    QString command = QStringLiteral("brew install ") + formula;
    if (!tap.isEmpty())
        command = QStringLiteral("brew tap ") + tap + QStringLiteral(" && brew install ") + formula;
    // Asked while the install counts as running, so nothing else starts it meanwhile.
    m_state.brewConfirmation.show(tr("Install formula into Kavo's private package folder?"),
                                  tr("This runs inside ~/.kavo/homebrew only.") + QStringLiteral("\n\n") + tr("Command:")
                                      + QStringLiteral("\n") + command,
                                  {{tr("Install"), kAdvancedBrewInstallAnswer, QMessageBox::AcceptRole},
                                   {tr("Cancel"), QString(), QMessageBox::RejectRole}});
    m_state.brewConfirmation.icon = QMessageBox::Question;
    m_state.brewConfirmation.defaultAnswer = kAdvancedBrewInstallAnswer;
    publish();
    co_await token.signal(this, &AdvancedPrefsModel::brewConfirmationAnswered);
    if (!m_brewInstallConfirmed)
        co_return PaneActionEnd::quiet();
    RuntimeRequest request{
        .action = m_brewInstall,
        .request = advancedDirectRequest("POST", QStringLiteral("preferences/kavo_brew/install"), std::chrono::seconds(1200)),
        .outcome = advancedRuntimeOutcome({QStringLiteral("Kavo's private package folder"),
                                           QStringLiteral("Kavo's private package folder install failed"),
                                           QStringLiteral("Formula installed. Use ~/.kavo/homebrew/bin for MCP command paths."),
                                           QStringLiteral("Install failed.")})};
    request.request.body = QJsonObject{{QStringLiteral("formula"), formula}, {QStringLiteral("tap"), tap},
                                       {QStringLiteral("user_confirmed"), true}};
    QCoro::Task<PaneActionEnd> exchanging = exchange(token, request);
    PaneActionEnd end = co_await token.task(std::move(exchanging));
    co_return end;
}

void AdvancedPrefsModel::answerBrewConfirmation(const QString& answer)
{
    m_brewInstallConfirmed = answer == kAdvancedBrewInstallAnswer;
    m_state.brewConfirmation.dismiss();
    publish();
    emit brewConfirmationAnswered();
}

void AdvancedPrefsModel::installKraken()
{
    if (m_state.krakenInstalling || m_state.krakenRemoving)
        return;
    runRequest({.action = m_krakenInstall,
                .request = advancedDirectRequest("POST", QStringLiteral("preferences/advanced/kraken/install"), std::chrono::seconds(600)),
                .outcome = advancedRuntimeOutcome({QStringLiteral("Kraken OCR"), QStringLiteral("Kraken OCR install failed"),
                                                   QStringLiteral("Installation completed."), QStringLiteral("Installation failed.")})});
}

void AdvancedPrefsModel::removeKraken()
{
    if (m_state.krakenInstalling || m_state.krakenRemoving)
        return;
    runRequest({.action = m_krakenRemove,
                .request = advancedDirectRequest("POST", QStringLiteral("preferences/advanced/kraken/remove"), std::chrono::seconds(60)),
                .outcome = advancedRuntimeOutcome({QStringLiteral("Kraken OCR"), QStringLiteral("Remove Kraken OCR failed"),
                                                   QStringLiteral("Kraken OCR environment has been removed."),
                                                   QStringLiteral("Removal failed.")})});
}

void AdvancedPrefsModel::syncBackendPackages()
{
    runRequest({.action = m_backendSync,
                .request = advancedDirectRequest("POST", QStringLiteral("preferences/advanced/backend/sync")),
                .outcome = advancedRuntimeOutcome({QStringLiteral("Backend packages"), QStringLiteral("Update backend packages failed"),
                                                   QStringLiteral("Packages updated successfully."), QStringLiteral("Update failed.")})});
}

void AdvancedPrefsModel::installPlaywright()
{
    runRequest({.action = m_playwrightInstall,
                .request = advancedDirectRequest("POST", QStringLiteral("preferences/advanced/playwright/install")),
                .outcome = advancedRuntimeOutcome({QStringLiteral("Playwright"), QStringLiteral("Playwright install failed"),
                                                   QStringLiteral("Installation completed."), QStringLiteral("Installation failed.")}),
                .followUp = [this](CancelToken token) { return loadPlaywrightStatus(token); }});
}

// ---- Utility model ----------------------------------------------------------------------------

void AdvancedPrefsModel::downloadUtilityModel()
{
    if (m_utility->isBusy())
        return;
    runUtilityRequest(advancedDirectRequest("POST", QStringLiteral("preferences/utility_model/install"), std::chrono::seconds(3600)),
                      advancedRuntimeOutcome({QStringLiteral("Utility model"), QStringLiteral("Utility model download failed"),
                                              QStringLiteral("Model downloaded successfully."), QStringLiteral("Download failed."),
                                              false}));
}

void AdvancedPrefsModel::unloadUtilityModel()
{
    if (m_utility->isBusy() || !m_state.utilityLoaded)
        return;
    // Waits for the backend, and counts only a 200 reply.
    runUtilityRequest(PaneRequest{"POST", QStringLiteral("preferences/utility_model/unload")}, [](const BackendReply& reply) {
        if (reply.isOK())
            return PaneActionEnd::quiet();
        return PaneActionEnd::alerting(QStringLiteral("Utility model"), QStringLiteral("Could not unload utility model."));
    });
}

void AdvancedPrefsModel::runUtilityRequest(PaneRequest request, std::function<PaneActionEnd(const BackendReply&)> outcome)
{
    // Whatever the reply, the status is read again.
    runRequest({.action = m_utility,
                .request = std::move(request),
                .outcome = std::move(outcome),
                .followUp = [this](CancelToken token) { return loadUtilityModelStatus(token); },
                .followUpAfterFailure = true});
}

void AdvancedPrefsModel::refreshUtilityModelStatus()
{
    startTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> status = loadUtilityModelStatus(token);
        co_await token.task(std::move(status));
        emit actionFinished();
    });
}

void AdvancedPrefsModel::setUtilityEnabled(bool on)
{
    if (m_state.utilityEnabled == on)
        return;
    mutate([on](AdvancedPrefsState& s) { s.utilityEnabled = on; });
    PaneRequest toggle = advancedDirectRequest("POST", QStringLiteral("preferences/utility_model/toggle"));
    toggle.body = QJsonObject{{QStringLiteral("enabled"), on}};
    runUtilityRequest(toggle, advancedUtilityOutcome(QStringLiteral("Could not update utility model setting.")));
}

void AdvancedPrefsModel::setUtilityModel(const QString& repository)
{
    PaneRequest change = advancedDirectRequest("POST", QStringLiteral("preferences/utility_model/set_model"));
    change.body = QJsonObject{{QStringLiteral("model_repo"), repository}};
    runUtilityRequest(change, advancedUtilityOutcome(QStringLiteral("Could not set utility model.")));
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
    setUtilityModel(selection);
}

void AdvancedPrefsModel::utilityModelPathChosen(const std::optional<QString>& path)
{
    const QString trimmed = path.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        applyProgrammaticUtilitySelection(utilitySelectionFor(m_state.utilityModelRepo));
        return;
    }
    setUtilityModel(*path);
}

// ---- Webhooks ---------------------------------------------------------------------------------

std::optional<QUrl> AdvancedPrefsModel::webhookURL(const QString& name) const
{
    const std::optional<QUrl> base = directBaseURL();
    if (!base)
        return std::nullopt;
    const QString trimmed = name.trimmed();
    const QUrl webhooks = appendingPathSegments(*base, QStringLiteral("webhook"));
    // The template keeps its placeholder; a real name passes the path-id check.
    if (trimmed.isEmpty())
        return appendingPathSegment(webhooks, QStringLiteral("<source>"));
    return appendingPathSegment(webhooks, pathIDOrInvalid(trimmed));
}

void AdvancedPrefsModel::copyWebhookURL(const QString& name)
{
    const std::optional<QUrl> url = webhookURL(name);
    if (url)
        copyTextToClipboard(url->toString(QUrl::FullyEncoded), false);
}

AdvancedPrefsModel::RuntimeRequest AdvancedPrefsModel::webhookRequest(PaneAction* action, const QByteArray& method, const QString& path,
                                                                      const std::optional<QString>& id, const QString& segment)
{
    RuntimeRequest request{action, advancedDirectRequest(method, path)};
    request.request.id = id;
    request.request.action = segment;
    // Whatever the reply, the list is read again.
    if (action == m_outbound)
        request.followUp = [this](CancelToken token) { return loadOutboundWebhooks(token); };
    else
        request.followUp = [this](CancelToken token) { return loadWebhookStatus(token); };
    request.followUpAfterFailure = true;
    request.needsAddress = true;
    return request;
}

void AdvancedPrefsModel::rotatePrimaryWebhookToken()
{
    RuntimeRequest request = webhookRequest(m_webhooks, "POST", QStringLiteral("preferences/webhooks/rotate_primary"));
    request.outcome = [this](const BackendReply& reply) {
        PaneActionEnd end = advancedSecretAlert(reply, QStringLiteral("Primary webhook token"), QStringLiteral("primary_token"));
        if (end.alert)
            m_state.webhooksHasPrimaryToken = true;
        return end;
    };
    runRequest(request);
}

void AdvancedPrefsModel::addWebhookSource()
{
    const QString name = m_state.webhookNewSourceName.trimmed();
    if (name.isEmpty())
        return;
    RuntimeRequest request = webhookRequest(m_webhooks, "POST", kAdvancedWebhookSources);
    request.request.body = QJsonObject{{QStringLiteral("source"), name}};
    request.outcome = [this, name](const BackendReply& reply) {
        if (!advancedWebhookCreated(reply))
            return advancedWebhookAlert(QStringLiteral("Could not add source"), advancedWebhookRefusalText(reply));
        m_state.webhookNewSourceName.clear();
        return advancedSecretAlert(reply, QStringLiteral("HMAC secret for ") + name);
    };
    runRequest(request);
}

void AdvancedPrefsModel::rotateWebhookSource(const QString& name)
{
    RuntimeRequest request = webhookRequest(m_webhooks, "POST", kAdvancedWebhookSources, name, QStringLiteral("rotate"));
    request.outcome = [name](const BackendReply& reply) { return advancedSecretAlert(reply, QStringLiteral("Rotated HMAC for ") + name); };
    runRequest(request);
}

void AdvancedPrefsModel::removeWebhookSource(const QString& name)
{
    runRequest(webhookRequest(m_webhooks, "DELETE", kAdvancedWebhookSources, name));
}

void AdvancedPrefsModel::setWebhookSourceCapability(const QString& name, const QString& capability)
{
    RuntimeRequest request = webhookRequest(m_webhooks, "POST", kAdvancedWebhookSources, name, QStringLiteral("capability"));
    request.request.body = QJsonObject{{QStringLiteral("capability"), capability}};
    runRequest(request);
}

void AdvancedPrefsModel::addOutboundWebhook()
{
    const QString slug = m_state.outboundNewSlug.trimmed();
    const QString url = m_state.outboundNewURL.trimmed();
    const QString label = m_state.outboundNewLabel.trimmed();
    if (slug.isEmpty() || url.isEmpty())
        return;
    RuntimeRequest request = webhookRequest(m_outbound, "POST", kAdvancedOutboundWebhooks);
    request.request.body = QJsonObject{{QStringLiteral("slug"), slug}, {QStringLiteral("url"), url}, {QStringLiteral("label"), label}};
    request.outcome = [this, slug](const BackendReply& reply) {
        if (!advancedWebhookCreated(reply))
            return advancedWebhookAlert(QStringLiteral("Could not add outbound target"), advancedWebhookRefusalText(reply));
        m_state.outboundNewSlug.clear();
        m_state.outboundNewURL.clear();
        m_state.outboundNewLabel.clear();
        return advancedSecretAlert(reply, QStringLiteral("Outbound HMAC secret for ") + slug);
    };
    runRequest(request);
}

void AdvancedPrefsModel::rotateOutboundWebhook(const QString& slug)
{
    RuntimeRequest request = webhookRequest(m_outbound, "POST", kAdvancedOutboundWebhooks, slug, QStringLiteral("rotate"));
    request.outcome = [slug](const BackendReply& reply) { return advancedSecretAlert(reply, QStringLiteral("Rotated HMAC for ") + slug); };
    runRequest(request);
}

void AdvancedPrefsModel::removeOutboundWebhook(const QString& slug)
{
    runRequest(webhookRequest(m_outbound, "DELETE", kAdvancedOutboundWebhooks, slug));
}

void AdvancedPrefsModel::dismissWebhookAlert(bool copySecret)
{
    if (copySecret && !m_state.webhookAlert.text.isEmpty())
        copyTextToClipboard(m_state.webhookAlert.text, true, kSecretClipboardLifetimeMs);
    // The secret does not outlive its alert.
    m_state.webhookAlert.dismiss();
    publish();
}

// ---- File watcher rules --------------------------------------------------------------------

QCoro::Task<PaneActionEnd> AdvancedPrefsModel::saveFileWatcherRules(CancelToken token, QList<QJsonObject> rules)
{
    QJsonArray array;
    for (const QJsonObject& rule : rules)
        array.append(rule);
    const QJsonObject section{{QStringLiteral("enabled"), m_state.fileWatcherEnabled}, {QStringLiteral("rules"), array}};
    QCoro::Task<bool> saving = m_store->saveAndWait(token, QJsonObject{{QStringLiteral("_config_file_watcher"), section}});
    const bool saved = co_await token.task(std::move(saving));
    // A refusal keeps the stored list, and the pane says the change did not take.
    if (!saved)
        co_return advancedWebhookAlert(tr("Could not save file watcher rules"),
                                       tr("The backend did not accept the change. Check that Kavo is running and try again."));
    m_state.fileWatcherRules = rules;
    co_return PaneActionEnd::quiet();
}

void AdvancedPrefsModel::addFileWatcherRule()
{
    const QString name = m_state.fwNewName.trimmed();
    const QString path = m_state.fwNewPath.trimmed();
    if (name.isEmpty() || path.isEmpty() || !m_store)
        return;
    const QString glob = m_state.fwNewGlob.trimmed().isEmpty() ? QStringLiteral("*") : m_state.fwNewGlob;
    const QJsonObject rule{{QStringLiteral("name"), name},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("glob"), glob},
                           {QStringLiteral("recursive"), m_state.fwNewRecursive},
                           {QStringLiteral("debounce_sec"), qint64(std::llround(m_state.fwNewDebounce))},
                           {QStringLiteral("capability"), m_state.fwNewCapability}};
    QList<QJsonObject> rules = m_state.fileWatcherRules;
    rules.append(rule);
    m_fileWatcherRules->run([this, rules](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<PaneActionEnd> saving = saveFileWatcherRules(token, rules);
        PaneActionEnd end = co_await token.task(std::move(saving));
        // The typed rule stays in the editor when the save failed.
        if (!end.alert) {
            m_state.fwNewName.clear();
            m_state.fwNewPath.clear();
            m_state.fwNewGlob = QStringLiteral("*");
            m_state.fwNewRecursive = false;
            m_state.fwNewDebounce = 2.0;
            m_state.fwNewCapability = QStringLiteral("notify_only");
        }
        co_return end;
    });
}

void AdvancedPrefsModel::removeFileWatcherRule(int index)
{
    if (index < 0 || index >= m_state.fileWatcherRules.size() || !m_store)
        return;
    QList<QJsonObject> rules = m_state.fileWatcherRules;
    rules.removeAt(index);
    m_fileWatcherRules->run([this, rules](CancelToken token) { return saveFileWatcherRules(token, rules); });
}

// ---- Self-review -------------------------------------------------------------------------------

void AdvancedPrefsModel::runReflectionNow()
{
    RuntimeRequest request{m_reflection,
                           advancedDirectRequest("POST", QStringLiteral("background/reflection/run_now"), std::chrono::seconds(120))};
    request.outcome = [](const BackendReply& reply) {
        if (!reply.status)
            return PaneActionEnd::result(QStringLiteral("Error: ") + backendFailureText(reply));
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        if (reply.isSuccess())
            return PaneActionEnd::result(reflectionRunMessage(object.value_or(QJsonObject())));
        // An HTTP error is an error, not a written block.
        QString detail = QStringLiteral("HTTP ") + QString::number(*reply.status);
        if (object && object->value(QStringLiteral("error")).isString())
            detail = object->value(QStringLiteral("error")).toString();
        return PaneActionEnd::result(QStringLiteral("Error: ") + detail);
    };
    request.followUp = [this](CancelToken token) { return loadReflectionStatus(token); };
    request.followUpAfterFailure = true;
    request.needsAddress = true;
    runRequest(request);
}
