// The Advanced pane's buttons: optional-runtime installs, the utility model, webhooks in and
// out, file-watcher rules and the self-review's "Run now".
#include "settings/AdvancedPrefsModel.h"

#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"
#include "platform/SecretClipboard.h"

#include <QJsonArray>
#include <QNetworkReply>

#include <cmath>

struct AdvancedPrefsModel::RuntimeRequest
{
    bool AdvancedPrefsState::*busy = nullptr;
    QString path;
    std::chrono::milliseconds timeout{30000};
    std::optional<QJsonObject> body;
    QString successTitle;
    QString failureTitle;
    QString successFallback;
    QString failureFallback;
    bool readsError = true;
    // Runs after a reply (and after a transport error when `followUpAfterError`).
    std::function<QCoro::Task<>(CancelToken)> followUp;
    bool followUpAfterError = false;
};

namespace {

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

// The system's description of a failed exchange.
QString advancedTransportErrorText(const BackendReply& reply)
{
    if (reply.timedOut)
        return QObject::tr("The request timed out.");
    return reply.error.value_or(QObject::tr("The network connection was lost."));
}

bool advancedReplyFailedInTransport(const BackendReply& reply)
{
    return reply.sent && !reply.status;
}

// Why a webhook source or target was not created: the exchange's failure, the backend's
// "error", else the status.
QString advancedWebhookRefusalText(const BackendReply& reply, const std::optional<QJsonObject>& object)
{
    if (advancedReplyFailedInTransport(reply))
        return advancedTransportErrorText(reply);
    if (object && object->value(QStringLiteral("error")).isString())
        return object->value(QStringLiteral("error")).toString();
    return QStringLiteral("HTTP ") + QString::number(reply.status.value_or(-1));
}

} // namespace

QCoro::Task<> AdvancedPrefsModel::runOptionalRuntimeRequest(CancelToken token, RuntimeRequest request)
{
    m_state.*request.busy = true;
    publish();
    const std::optional<QUrl> url = backendURL(request.path, directBaseURL());
    if (!url) {
        m_state.*request.busy = false;
        publish();
        emit actionFinished();
        co_return;
    }
    QCoro::Task<BackendReply> sending = directRequest(token, *url, "POST", request.body, request.timeout);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (advancedReplyFailedInTransport(reply) || !reply.sent) {
        setAlert(request.failureTitle, advancedTransportErrorText(reply));
        if (request.followUp && request.followUpAfterError) {
            QCoro::Task<> followUp = request.followUp(token);
            co_await token.task(std::move(followUp));
        }
    } else {
        const std::pair<bool, QString> outcome = advancedRuntimeReplyOutcome(reply, request.readsError);
        QString title = request.failureTitle;
        QString text = request.failureFallback;
        if (outcome.first) {
            title = request.successTitle;
            text = request.successFallback;
        }
        if (!outcome.second.isEmpty())
            text = outcome.second;
        setAlert(title, text);
        if (request.followUp) {
            QCoro::Task<> followUp = request.followUp(token);
            co_await token.task(std::move(followUp));
        }
    }
    m_state.showInstallAlert = true;
    m_state.*request.busy = false;
    publish();
    emit actionFinished();
}

void AdvancedPrefsModel::installLocalTranscription()
{
    if (!canInstallTranscription())
        return;
    startTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> installing = installTranscription(token);
        co_await token.task(std::move(installing));
    });
}

QCoro::Task<> AdvancedPrefsModel::installTranscription(CancelToken token)
{
    AdvancedPrefsState& s = m_state;
    s.transcriptionInstalling = true;
    publish();
    const QString okTitle = tr("File transcription", "Advanced prefs: transcription install alert title");
    const QString failTitle = tr("File transcription install failed", "Advanced prefs: transcription install fail title");
    const QString completed = tr("Installation completed.", "Advanced prefs: install success fallback");
    const std::optional<QUrl> url = backendURL(QStringLiteral("preferences/advanced/transcription/install"), directBaseURL());
    if (!url) {
        setAlert(failTitle, tr("Backend is not available. Start Kavo and try Install again.",
                               "Advanced prefs: transcription install no backend"));
        s.showInstallAlert = true;
        s.transcriptionInstalling = false;
        publish();
        emit actionFinished();
        co_return;
    }
    QCoro::Task<BackendReply> sending = directRequest(token, *url, "POST", std::nullopt, std::chrono::seconds(3600));
    const BackendReply reply = co_await token.task(std::move(sending));
    const bool transportFailed = advancedReplyFailedInTransport(reply) || !reply.sent;
    bool markedBusy = false;
    bool markedSuccess = false;
    if (transportFailed) {
        setAlert(failTitle, advancedTransportErrorText(reply));
    } else {
        const std::pair<bool, QString> outcome = advancedRuntimeReplyOutcome(reply, true);
        const bool ok = outcome.first;
        const int status = reply.status.value_or(-1);
        QString fallback;
        QString title;
        if (status == 429) {
            title = okTitle;
            fallback = tr("Too many Install attempts. Try again shortly.", "Advanced prefs: transcription install rate limited");
        } else if (status == 409) {
            title = okTitle;
            fallback = tr("Install is already in progress. Try again shortly.", "Advanced prefs: transcription install busy");
            markedBusy = true;
        } else if (reply.isSuccess() && ok) {
            title = okTitle;
            fallback = completed;
            markedSuccess = true;
        } else {
            title = failTitle;
            fallback = tr("Installation failed.", "Advanced prefs: install fail fallback");
        }
        if (!outcome.second.isEmpty())
            fallback = outcome.second;
        setAlert(title, fallback);
        if (m_store && m_store->backend()) {
            m_store->loadPreferences(m_store->backend());
            if (m_store && m_store->isLoading())
                co_await token.signal(m_store.data(), &PreferencesViewModel::loadFinished);
        }
    }
    QCoro::Task<bool> status = loadTranscriptionStatus(token);
    co_await token.task(std::move(status));
    if (s.transcriptionInstallingRemote) {
        // One wait per model: join the poll that may already run.
        startTranscriptionPoll();
        if (m_transcriptionPollRunning)
            co_await token.signal(this, &AdvancedPrefsModel::transcriptionPollFinished);
    }
    if ((markedBusy || transportFailed) && !s.transcriptionInstallingRemote) {
        if (s.transcriptionReady) {
            QString text = completed;
            if (!s.transcriptionDetail.isEmpty())
                text = s.transcriptionDetail;
            setAlert(okTitle, text);
            markedSuccess = true;
        } else if (markedBusy && !s.transcriptionDetail.isEmpty()) {
            setAlert(failTitle, s.transcriptionDetail);
        }
    }
    if (markedSuccess)
        notifyCapabilityPrefsChanged();
    s.showInstallAlert = true;
    s.transcriptionInstalling = false;
    publish();
    emit actionFinished();
}

void AdvancedPrefsModel::installBrewFormula()
{
    if (!canInstallBrewFormula())
        return;
    startTask([this](CancelToken token) -> QCoro::Task<> {
        m_state.brewInstalling = true;
        publish();
        if (!directBaseURL()) {
            m_state.brewInstalling = false;
            publish();
            emit actionFinished();
            co_return;
        }
        const QString formula = m_state.brewFormula.trimmed();
        const QString tap = m_state.brewTap.trimmed();
        QString command = QStringLiteral("brew install ") + formula;
        if (!tap.isEmpty())
            command = QStringLiteral("brew tap ") + tap + QStringLiteral(" && brew install ") + formula;
        bool confirmed = false;
        if (confirmBrewInstall) {
            QCoro::Task<bool> asking = confirmBrewInstall(command);
            confirmed = co_await token.task(std::move(asking));
        }
        if (!confirmed) {
            m_state.brewInstalling = false;
            publish();
            emit actionFinished();
            co_return;
        }
        RuntimeRequest request;
        request.busy = &AdvancedPrefsState::brewInstalling;
        request.path = QStringLiteral("preferences/kavo_brew/install");
        request.timeout = std::chrono::seconds(1200);
        request.body = QJsonObject{{QStringLiteral("formula"), formula}, {QStringLiteral("tap"), tap},
                                   {QStringLiteral("user_confirmed"), true}};
        request.successTitle = QStringLiteral("Kavo's private package folder");
        request.failureTitle = QStringLiteral("Kavo's private package folder install failed");
        request.successFallback = QStringLiteral("Formula installed. Use ~/.kavo/homebrew/bin for MCP command paths.");
        request.failureFallback = QStringLiteral("Install failed.");
        QCoro::Task<> running = runOptionalRuntimeRequest(token, request);
        co_await token.task(std::move(running));
    });
}

void AdvancedPrefsModel::installKraken()
{
    if (m_state.krakenInstalling || m_state.krakenRemoving)
        return;
    RuntimeRequest request;
    request.busy = &AdvancedPrefsState::krakenInstalling;
    request.path = QStringLiteral("preferences/advanced/kraken/install");
    request.timeout = std::chrono::seconds(600);
    request.successTitle = QStringLiteral("Kraken OCR");
    request.failureTitle = QStringLiteral("Kraken OCR install failed");
    request.successFallback = QStringLiteral("Installation completed.");
    request.failureFallback = QStringLiteral("Installation failed.");
    startTask([this, request](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> running = runOptionalRuntimeRequest(token, request);
        co_await token.task(std::move(running));
    });
}

void AdvancedPrefsModel::removeKraken()
{
    if (m_state.krakenInstalling || m_state.krakenRemoving)
        return;
    RuntimeRequest request;
    request.busy = &AdvancedPrefsState::krakenRemoving;
    request.path = QStringLiteral("preferences/advanced/kraken/remove");
    request.timeout = std::chrono::seconds(60);
    request.successTitle = QStringLiteral("Kraken OCR");
    request.failureTitle = QStringLiteral("Remove Kraken OCR failed");
    request.successFallback = QStringLiteral("Kraken OCR environment has been removed.");
    request.failureFallback = QStringLiteral("Removal failed.");
    startTask([this, request](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> running = runOptionalRuntimeRequest(token, request);
        co_await token.task(std::move(running));
    });
}

void AdvancedPrefsModel::syncBackendPackages()
{
    if (m_state.backendSyncInstalling)
        return;
    RuntimeRequest request;
    request.busy = &AdvancedPrefsState::backendSyncInstalling;
    request.path = QStringLiteral("preferences/advanced/backend/sync");
    request.timeout = std::chrono::seconds(30);
    request.successTitle = QStringLiteral("Backend packages");
    request.failureTitle = QStringLiteral("Update backend packages failed");
    request.successFallback = QStringLiteral("Packages updated successfully.");
    request.failureFallback = QStringLiteral("Update failed.");
    startTask([this, request](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> running = runOptionalRuntimeRequest(token, request);
        co_await token.task(std::move(running));
    });
}

void AdvancedPrefsModel::installPlaywright()
{
    if (m_state.playwrightInstalling)
        return;
    RuntimeRequest request;
    request.busy = &AdvancedPrefsState::playwrightInstalling;
    request.path = QStringLiteral("preferences/advanced/playwright/install");
    request.timeout = std::chrono::seconds(30);
    request.successTitle = QStringLiteral("Playwright");
    request.failureTitle = QStringLiteral("Playwright install failed");
    request.successFallback = QStringLiteral("Installation completed.");
    request.failureFallback = QStringLiteral("Installation failed.");
    request.followUp = [this](CancelToken token) { return loadPlaywrightStatus(token); };
    startTask([this, request](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> running = runOptionalRuntimeRequest(token, request);
        co_await token.task(std::move(running));
    });
}

void AdvancedPrefsModel::downloadUtilityModel()
{
    if (m_state.utilityBusy)
        return;
    RuntimeRequest request;
    request.busy = &AdvancedPrefsState::utilityBusy;
    request.path = QStringLiteral("preferences/utility_model/install");
    request.timeout = std::chrono::seconds(3600);
    request.successTitle = QStringLiteral("Utility model");
    request.failureTitle = QStringLiteral("Utility model download failed");
    request.successFallback = QStringLiteral("Model downloaded successfully.");
    request.failureFallback = QStringLiteral("Download failed.");
    request.readsError = false;
    request.followUp = [this](CancelToken token) { return loadUtilityModelStatus(token); };
    request.followUpAfterError = true;
    startTask([this, request](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> running = runOptionalRuntimeRequest(token, request);
        co_await token.task(std::move(running));
    });
}

void AdvancedPrefsModel::unloadUtilityModel()
{
    if (m_state.utilityBusy || !m_state.utilityLoaded)
        return;
    startTask([this](CancelToken token) -> QCoro::Task<> {
        m_state.utilityBusy = true;
        publish();
        QCoro::Task<bool> posting = m_store->postExpectingOK(token, QStringLiteral("preferences/utility_model/unload"));
        const bool unloaded = co_await token.task(std::move(posting));
        if (!unloaded) {
            setAlert(QStringLiteral("Utility model"), QStringLiteral("Could not unload utility model."));
            m_state.showInstallAlert = true;
        }
        QCoro::Task<> status = loadUtilityModelStatus(token);
        co_await token.task(std::move(status));
        m_state.utilityBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::refreshUtilityModelStatus()
{
    startTask([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> status = loadUtilityModelStatus(token);
        co_await token.task(std::move(status));
        emit actionFinished();
    });
}

QCoro::Task<> AdvancedPrefsModel::setUtilityModelEnabled(CancelToken token, bool on)
{
    m_state.utilityBusy = true;
    publish();
    const std::optional<QUrl> url = backendURL(QStringLiteral("preferences/utility_model/toggle"), directBaseURL());
    if (!url) {
        m_state.utilityBusy = false;
        publish();
        emit actionFinished();
        co_return;
    }
    const QJsonObject body{{QStringLiteral("enabled"), on}};
    QCoro::Task<BackendReply> sending = directRequest(token, *url, "POST", body, kBackendRequestTimeout);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (advancedReplyFailedInTransport(reply)) {
        setAlert(QStringLiteral("Utility model"), advancedTransportErrorText(reply));
        m_state.showInstallAlert = true;
    } else {
        const std::pair<bool, QString> outcome = advancedRuntimeReplyOutcome(reply, false);
        if (!outcome.first) {
            QString text = QStringLiteral("Could not update utility model setting.");
            if (!outcome.second.isEmpty())
                text = outcome.second;
            setAlert(QStringLiteral("Utility model"), text);
            m_state.showInstallAlert = true;
        }
    }
    QCoro::Task<> status = loadUtilityModelStatus(token);
    co_await token.task(std::move(status));
    m_state.utilityBusy = false;
    publish();
    emit actionFinished();
}

QCoro::Task<> AdvancedPrefsModel::setUtilityModel(CancelToken token, QString repository)
{
    m_state.utilityBusy = true;
    publish();
    const std::optional<QUrl> url = backendURL(QStringLiteral("preferences/utility_model/set_model"), directBaseURL());
    if (!url) {
        m_state.utilityBusy = false;
        publish();
        emit actionFinished();
        co_return;
    }
    const QJsonObject body{{QStringLiteral("model_repo"), repository}};
    QCoro::Task<BackendReply> sending = directRequest(token, *url, "POST", body, kBackendRequestTimeout);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (advancedReplyFailedInTransport(reply)) {
        setAlert(QStringLiteral("Utility model"), advancedTransportErrorText(reply));
        m_state.showInstallAlert = true;
    } else {
        const std::pair<bool, QString> outcome = advancedRuntimeReplyOutcome(reply, false);
        if (!outcome.first) {
            QString text = QStringLiteral("Could not set utility model.");
            if (!outcome.second.isEmpty())
                text = outcome.second;
            setAlert(QStringLiteral("Utility model"), text);
            m_state.showInstallAlert = true;
        }
    }
    QCoro::Task<> status = loadUtilityModelStatus(token);
    co_await token.task(std::move(status));
    m_state.utilityBusy = false;
    publish();
    emit actionFinished();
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

void AdvancedPrefsModel::rotatePrimaryWebhookToken()
{
    if (m_state.webhookBusy || !directBaseURL())
        return;
    startTask([this](CancelToken token) -> QCoro::Task<> {
        m_state.webhookBusy = true;
        publish();
        QCoro::Task<BackendReply> sending = directRequest(token, QStringLiteral("preferences/webhooks/rotate_primary"), "POST",
                                                          std::nullopt, kBackendRequestTimeout);
        const BackendReply reply = co_await token.task(std::move(sending));
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        if (object && object->value(QStringLiteral("primary_token")).isString()) {
            m_state.webhookInfoAlertTitle = QStringLiteral("Primary webhook token");
            m_state.webhookInfoAlertMessage = object->value(QStringLiteral("primary_token")).toString();
            m_state.showWebhookInfoAlert = true;
            m_state.webhooksHasPrimaryToken = true;
            publish();
        }
        QCoro::Task<> status = loadWebhookStatus(token);
        co_await token.task(std::move(status));
        m_state.webhookBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::addWebhookSource()
{
    const QString name = m_state.webhookNewSourceName.trimmed();
    if (name.isEmpty() || m_state.webhookBusy || !directBaseURL())
        return;
    startTask([this, name](CancelToken token) -> QCoro::Task<> {
        m_state.webhookBusy = true;
        publish();
        const QJsonObject body{{QStringLiteral("source"), name}};
        QCoro::Task<BackendReply> sending = directRequest(token, QStringLiteral("preferences/webhooks/sources"), "POST", body,
                                                          kBackendRequestTimeout);
        const BackendReply reply = co_await token.task(std::move(sending));
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        QJsonValue secret;
        if (object)
            secret = object->value(QStringLiteral("hmac_secret"));
        if (reply.status == 201 && secret.isString()) {
            m_state.webhookInfoAlertTitle = QStringLiteral("HMAC secret for ") + name;
            m_state.webhookInfoAlertMessage = secret.toString();
            m_state.webhookNewSourceName.clear();
        } else {
            m_state.webhookInfoAlertTitle = QStringLiteral("Could not add source");
            m_state.webhookInfoAlertMessage = advancedWebhookRefusalText(reply, object);
        }
        m_state.showWebhookInfoAlert = true;
        publish();
        QCoro::Task<> status = loadWebhookStatus(token);
        co_await token.task(std::move(status));
        m_state.webhookBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::rotateWebhookSource(const QString& name)
{
    if (m_state.webhookBusy || !directBaseURL())
        return;
    startTask([this, name](CancelToken token) -> QCoro::Task<> {
        m_state.webhookBusy = true;
        publish();
        const std::optional<QUrl> url = directURLForID(QStringLiteral("preferences/webhooks/sources"), name, QStringLiteral("rotate"));
        if (url) {
            QCoro::Task<BackendReply> sending = directRequest(token, *url, "POST", std::nullopt, kBackendRequestTimeout);
            const BackendReply reply = co_await token.task(std::move(sending));
            const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
            if (object && object->value(QStringLiteral("hmac_secret")).isString()) {
                m_state.webhookInfoAlertTitle = QStringLiteral("Rotated HMAC for ") + name;
                m_state.webhookInfoAlertMessage = object->value(QStringLiteral("hmac_secret")).toString();
                m_state.showWebhookInfoAlert = true;
                publish();
            }
        }
        QCoro::Task<> status = loadWebhookStatus(token);
        co_await token.task(std::move(status));
        m_state.webhookBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::removeWebhookSource(const QString& name)
{
    if (m_state.webhookBusy || !directBaseURL())
        return;
    startTask([this, name](CancelToken token) -> QCoro::Task<> {
        m_state.webhookBusy = true;
        publish();
        const std::optional<QUrl> url = directURLForID(QStringLiteral("preferences/webhooks/sources"), name, QString());
        if (url) {
            QCoro::Task<BackendReply> sending = directRequest(token, *url, "DELETE", std::nullopt, kBackendRequestTimeout);
            co_await token.task(std::move(sending));
        }
        QCoro::Task<> status = loadWebhookStatus(token);
        co_await token.task(std::move(status));
        m_state.webhookBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::setWebhookSourceCapability(const QString& name, const QString& capability)
{
    if (m_state.webhookBusy || !directBaseURL())
        return;
    startTask([this, name, capability](CancelToken token) -> QCoro::Task<> {
        m_state.webhookBusy = true;
        publish();
        const std::optional<QUrl> url = directURLForID(QStringLiteral("preferences/webhooks/sources"), name, QStringLiteral("capability"));
        if (url) {
            const QJsonObject body{{QStringLiteral("capability"), capability}};
            QCoro::Task<BackendReply> sending = directRequest(token, *url, "POST", body, kBackendRequestTimeout);
            co_await token.task(std::move(sending));
        }
        QCoro::Task<> status = loadWebhookStatus(token);
        co_await token.task(std::move(status));
        m_state.webhookBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::addOutboundWebhook()
{
    const QString slug = m_state.outboundNewSlug.trimmed();
    const QString url = m_state.outboundNewURL.trimmed();
    const QString label = m_state.outboundNewLabel.trimmed();
    if (slug.isEmpty() || url.isEmpty() || m_state.outboundBusy || !directBaseURL())
        return;
    startTask([this, slug, url, label](CancelToken token) -> QCoro::Task<> {
        m_state.outboundBusy = true;
        publish();
        const QJsonObject body{{QStringLiteral("slug"), slug}, {QStringLiteral("url"), url}, {QStringLiteral("label"), label}};
        QCoro::Task<BackendReply> sending = directRequest(token, QStringLiteral("preferences/outbound_webhooks"), "POST", body,
                                                          kBackendRequestTimeout);
        const BackendReply reply = co_await token.task(std::move(sending));
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        QJsonValue secret;
        if (object)
            secret = object->value(QStringLiteral("hmac_secret"));
        if (reply.status == 201 && secret.isString()) {
            m_state.webhookInfoAlertTitle = QStringLiteral("Outbound HMAC secret for ") + slug;
            m_state.webhookInfoAlertMessage = secret.toString();
            m_state.outboundNewSlug.clear();
            m_state.outboundNewURL.clear();
            m_state.outboundNewLabel.clear();
        } else {
            m_state.webhookInfoAlertTitle = QStringLiteral("Could not add outbound target");
            m_state.webhookInfoAlertMessage = advancedWebhookRefusalText(reply, object);
        }
        m_state.showWebhookInfoAlert = true;
        publish();
        QCoro::Task<> listing = loadOutboundWebhooks(token);
        co_await token.task(std::move(listing));
        m_state.outboundBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::rotateOutboundWebhook(const QString& slug)
{
    if (m_state.outboundBusy || !directBaseURL())
        return;
    startTask([this, slug](CancelToken token) -> QCoro::Task<> {
        m_state.outboundBusy = true;
        publish();
        const std::optional<QUrl> url = directURLForID(QStringLiteral("preferences/outbound_webhooks"), slug, QStringLiteral("rotate"));
        if (url) {
            QCoro::Task<BackendReply> sending = directRequest(token, *url, "POST", std::nullopt, kBackendRequestTimeout);
            const BackendReply reply = co_await token.task(std::move(sending));
            const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
            if (object && object->value(QStringLiteral("hmac_secret")).isString()) {
                m_state.webhookInfoAlertTitle = QStringLiteral("Rotated HMAC for ") + slug;
                m_state.webhookInfoAlertMessage = object->value(QStringLiteral("hmac_secret")).toString();
                m_state.showWebhookInfoAlert = true;
                publish();
            }
        }
        QCoro::Task<> listing = loadOutboundWebhooks(token);
        co_await token.task(std::move(listing));
        m_state.outboundBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::removeOutboundWebhook(const QString& slug)
{
    if (m_state.outboundBusy || !directBaseURL())
        return;
    startTask([this, slug](CancelToken token) -> QCoro::Task<> {
        m_state.outboundBusy = true;
        publish();
        const std::optional<QUrl> url = directURLForID(QStringLiteral("preferences/outbound_webhooks"), slug, QString());
        if (url) {
            QCoro::Task<BackendReply> sending = directRequest(token, *url, "DELETE", std::nullopt, kBackendRequestTimeout);
            co_await token.task(std::move(sending));
        }
        QCoro::Task<> listing = loadOutboundWebhooks(token);
        co_await token.task(std::move(listing));
        m_state.outboundBusy = false;
        publish();
        emit actionFinished();
    });
}

void AdvancedPrefsModel::dismissWebhookAlert(bool copySecret)
{
    if (copySecret && !m_state.webhookInfoAlertMessage.isEmpty())
        copyTextToClipboard(m_state.webhookInfoAlertMessage, true, kSecretClipboardLifetimeMs);
    // The secret does not outlive its alert.
    m_state.showWebhookInfoAlert = false;
    m_state.webhookInfoAlertMessage.clear();
    publish();
}

// ---- File watcher rules --------------------------------------------------------------------

QCoro::Task<> AdvancedPrefsModel::saveFileWatcherRules(CancelToken token, QList<QJsonObject> rules)
{
    const QList<QJsonObject> before = m_state.fileWatcherRules;
    m_state.fwBusy = true;
    publish();
    QJsonArray array;
    for (const QJsonObject& rule : rules)
        array.append(rule);
    const QJsonObject section{{QStringLiteral("enabled"), m_state.fileWatcherEnabled}, {QStringLiteral("rules"), array}};
    QCoro::Task<bool> saving = m_store->saveAndWait(token, QJsonObject{{QStringLiteral("_config_file_watcher"), section}});
    const bool saved = co_await token.task(std::move(saving));
    if (saved) {
        m_state.fileWatcherRules = rules;
    } else {
        // The stored list stays, and the pane says the change did not take.
        m_state.fileWatcherRules = before;
        m_state.webhookInfoAlertTitle = tr("Could not save file watcher rules");
        m_state.webhookInfoAlertMessage = tr("The backend did not accept the change. Check that Kavo is running and try again.");
        m_state.showWebhookInfoAlert = true;
    }
    m_state.fwBusy = false;
    publish();
    emit actionFinished();
}

void AdvancedPrefsModel::addFileWatcherRule()
{
    const QString name = m_state.fwNewName.trimmed();
    const QString path = m_state.fwNewPath.trimmed();
    if (name.isEmpty() || path.isEmpty() || m_state.fwBusy)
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
    startTask([this, rules](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveFileWatcherRules(token, rules);
        co_await token.task(std::move(saving));
        // The typed rule stays in the editor when the save failed.
        if (m_state.fileWatcherRules == rules) {
            m_state.fwNewName.clear();
            m_state.fwNewPath.clear();
            m_state.fwNewGlob = QStringLiteral("*");
            m_state.fwNewRecursive = false;
            m_state.fwNewDebounce = 2.0;
            m_state.fwNewCapability = QStringLiteral("notify_only");
            publish();
        }
    });
}

void AdvancedPrefsModel::removeFileWatcherRule(int index)
{
    if (index < 0 || index >= m_state.fileWatcherRules.size() || m_state.fwBusy)
        return;
    QList<QJsonObject> rules = m_state.fileWatcherRules;
    rules.removeAt(index);
    startTask([this, rules](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveFileWatcherRules(token, rules);
        co_await token.task(std::move(saving));
    });
}

// ---- Self-review -------------------------------------------------------------------------------

void AdvancedPrefsModel::runReflectionNow()
{
    if (m_state.reflectionBusy || !directBaseURL())
        return;
    startTask([this](CancelToken token) -> QCoro::Task<> {
        m_state.reflectionBusy = true;
        publish();
        QCoro::Task<BackendReply> sending = directRequest(token, QStringLiteral("background/reflection/run_now"), "POST",
                                                          std::nullopt, std::chrono::seconds(120));
        const BackendReply reply = co_await token.task(std::move(sending));
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        if (advancedReplyFailedInTransport(reply)) {
            m_state.reflectionInfoMessage = QStringLiteral("Error: ") + advancedTransportErrorText(reply);
        } else if (!reply.isSuccess()) {
            // An HTTP error is an error, not a written block.
            QString detail = QStringLiteral("HTTP ") + QString::number(reply.status.value_or(-1));
            if (object && object->value(QStringLiteral("error")).isString())
                detail = object->value(QStringLiteral("error")).toString();
            m_state.reflectionInfoMessage = QStringLiteral("Error: ") + detail;
        } else {
            m_state.reflectionInfoMessage = reflectionRunMessage(object.value_or(QJsonObject()));
        }
        publish();
        QCoro::Task<> status = loadReflectionStatus(token);
        co_await token.task(std::move(status));
        m_state.reflectionBusy = false;
        publish();
        emit actionFinished();
    });
}
