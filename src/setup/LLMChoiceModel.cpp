#include "setup/LLMChoiceModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/JsonMembers.h"
#include "setup/MlxReply.h"
#include "setup/SetupRequests.h"

#include <QJsonArray>

#include <algorithm>

namespace {

const QString kLLMTrackerLost = QStringLiteral(
    "The download tracker was lost (the engine may have restarted). Files already on this computer are kept \u2014 start "
    "the download again to continue from where it stopped.");
// Polls in a row without a usable status reply before the download counts as lost.
constexpr int kLLMSenselessPolls = 40;

// Members read by the shared reader of local model server replies.
bool llmReplyTrue(const QJsonObject& object, const char* key)
{
    return MlxReply::fromObject(object).isTrue(QLatin1String(key));
}

bool llmReplyFalse(const QJsonObject& object, const char* key)
{
    return MlxReply::fromObject(object).boolean(QLatin1String(key)) == false;
}

qint64 llmReplyBytes(const QJsonObject& object, const char* key)
{
    return MlxReply::fromObject(object).int64(QLatin1String(key)).value_or(0);
}

// The elements of `key` when it is an array of objects; nothing otherwise.
std::optional<QList<QJsonObject>> llmObjectList(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

} // namespace

std::optional<LLMRecommendedEntry> parseRecommendedEntry(const QJsonObject& object)
{
    const QJsonValue repo = object.value(QStringLiteral("repo"));
    if (!repo.isString())
        return std::nullopt;
    LLMRecommendedEntry entry;
    entry.repo = repo.toString();
    entry.display = setupReplyText(object, {"display"}, entry.repo);
    entry.size = setupReplyText(object, {"size"}, QString());
    entry.ram = setupReplyText(object, {"ram"}, QString());
    const QJsonValue caps = object.value(QStringLiteral("caps"));
    if (caps.isArray()) {
        for (const QJsonValue& cap : caps.toArray()) {
            if (cap.isString())
                entry.caps.append(cap.toString());
        }
    }
    entry.recommended = llmReplyTrue(object, "recommended");
    return entry;
}

QString normalizedRemoteURL(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

LLMChoiceModel::LLMChoiceModel(BackendEndpoint* backend, QObject* parent)
    : QObject(parent), m_backend(backend)
{
}

QString LLMChoiceModel::primaryButtonTitle() const
{
    switch (m_choice) {
    case LLMChoice::mlx:
        if (m_isInstallingMlx)
            return QStringLiteral("Installing mlx-serve\u2026");
        if (m_isDownloadingMlx)
            return QStringLiteral("Downloading model\u2026");
        if (m_mlxInstalled)
            return QStringLiteral("Continue");
        return QStringLiteral("Install mlx-serve & Continue");
    case LLMChoice::exo: return tr("Continue");
    case LLMChoice::remote: return m_isValidatingURL ? QStringLiteral("Validating\u2026") : QStringLiteral("Continue");
    case LLMChoice::later: return QStringLiteral("Continue");
    }
    return QStringLiteral("Continue");
}

bool LLMChoiceModel::isPrimaryButtonDisabled() const
{
    switch (m_choice) {
    case LLMChoice::mlx: return m_isInstallingMlx || m_isDownloadingMlx;
    case LLMChoice::remote: return m_isValidatingURL || m_isCheckingRemote;
    default: return false;
    }
}

QString LLMChoiceModel::saveErrorBesidePrimary() const
{
    if (!m_failedSave || *m_failedSave != m_choice)
        return {};
    if (m_choice == LLMChoice::mlx)
        return m_mlxError;
    if (m_choice == LLMChoice::exo || m_choice == LLMChoice::later)
        return m_urlValidationError;
    return {}; // the remote address block shows its own message
}

void LLMChoiceModel::setChoice(LLMChoice choice)
{
    if (m_choice == choice)
        return;
    m_choice = choice;
    emit changed();
}

void LLMChoiceModel::setRemoteURL(const QString& url)
{
    if (m_remoteURL == url)
        return;
    m_remoteURL = url;
    m_urlValidationError.clear();
    m_remoteCheckMessage.clear(); // it spoke of the address before
    emit changed();
}

void LLMChoiceModel::setRemoteAPIKey(const QString& key)
{
    m_remoteAPIKey = key;
}

void LLMChoiceModel::setRemoteModel(const QString& model)
{
    m_remoteModel = model;
}

QString LLMChoiceModel::remoteCheckSubject() const
{
    return normalizedRemoteURL(m_remoteURL) + u'\n' + m_remoteAPIKey.trimmed() + u'\n' + m_remoteModel.trimmed();
}

void LLMChoiceModel::checkRemoteConnection()
{
    if (m_isCheckingRemote || m_isValidatingURL)
        return;
    m_checkTask.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> checking = runRemoteCheck(token);
        co_await token.task(std::move(checking));
    });
}

QCoro::Task<bool> LLMChoiceModel::runRemoteCheck(CancelToken token)
{
    if (m_remoteURL.trimmed().isEmpty()) {
        m_remoteCheckOK = false;
        m_remoteCheckMessage = QStringLiteral("Please enter a backend URL, or choose another option.");
        emit changed();
        co_return false;
    }
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/external/check"));
    if (!url) {
        m_remoteCheckOK = false;
        m_remoteCheckMessage = QStringLiteral("Backend not ready. Please wait and try again.");
        emit changed();
        co_return false;
    }
    m_isCheckingRemote = true;
    m_remoteCheckMessage.clear();
    emit changed();
    // The typed key goes to the backend over loopback only; the backend never echoes it.
    QJsonObject body{{QStringLiteral("base_url"), normalizedRemoteURL(m_remoteURL)}};
    if (!m_remoteAPIKey.trimmed().isEmpty())
        body.insert(QStringLiteral("api_key"), m_remoteAPIKey.trimmed());
    if (!m_remoteModel.trimmed().isEmpty())
        body.insert(QStringLiteral("model"), m_remoteModel.trimmed());
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(90));
    const BackendReply reply = co_await token.task(std::move(sending));
    const QJsonObject result = reply.jsonObject();
    m_remoteCheckOK = reply.isSuccess() && llmReplyTrue(result, "ok");
    if (!reply.status)
        m_remoteCheckMessage = setupTransportError(reply);
    else
        m_remoteCheckMessage = setupReplyText(result, {"message", "error"},
                                              QStringLiteral("The check failed (HTTP %1).").arg(*reply.status));
    const QJsonValue listed = result.value(QStringLiteral("models"));
    if (listed.isArray()) {
        m_remoteModels.clear();
        for (const QJsonValue& entry : listed.toArray()) {
            if (entry.isString())
                m_remoteModels.append(entry.toString());
        }
    }
    // A server with one chat model answered with it: that is the one chat will use.
    const QJsonValue used = result.value(QStringLiteral("model"));
    if (m_remoteCheckOK && m_remoteModel.trimmed().isEmpty() && used.isString())
        m_remoteModel = used.toString();
    m_isCheckingRemote = false;
    emit changed();
    co_return m_remoteCheckOK;
}

void LLMChoiceModel::setSelectedRecommendedIndex(int index)
{
    m_mlxSelectedRecommendedIndex = index;
    emit changed();
}

void LLMChoiceModel::setSelectedModelPath(const QString& path)
{
    m_mlxSelectedModelPath = path;
    emit changed();
}

void LLMChoiceModel::pressPrimary()
{
    if (isPrimaryButtonDisabled())
        return;
    switch (m_choice) {
    case LLMChoice::mlx: m_actionTask.start([this](CancelToken token) { return continueWithMlx(token); }); break;
    case LLMChoice::exo: m_actionTask.start([this](CancelToken token) { return continueWithExo(token); }); break;
    case LLMChoice::remote: m_actionTask.start([this](CancelToken token) { return checkAndSaveRemote(token); }); break;
    case LLMChoice::later: m_actionTask.start([this](CancelToken token) { return continueLater(token); }); break;
    }
}

QCoro::Task<BackendReply> LLMChoiceModel::savePreferences(CancelToken token, QJsonObject body)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences"));
    if (!url) {
        BackendReply none;
        co_return none;
    }
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(60));
    BackendReply reply = co_await token.task(std::move(sending));
    co_return reply;
}

QCoro::Task<> LLMChoiceModel::continueWithMlx(CancelToken token)
{
    if (!m_mlxInstalled) {
        QCoro::Task<> installing = installMlx(token);
        co_await token.task(std::move(installing));
        co_return;
    }
    QCoro::Task<bool> saving = saveMlxChoice(token);
    const bool saved = co_await token.task(std::move(saving));
    if (saved)
        emit continueRequested();
}

QCoro::Task<> LLMChoiceModel::installMlx(CancelToken token)
{
    m_isInstallingMlx = true;
    m_mlxError.clear();
    emit changed();
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/install"));
    if (!url) {
        m_mlxError = QStringLiteral("Backend not available.");
        m_isInstallingMlx = false;
        emit changed();
        co_return;
    }
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", std::nullopt, std::chrono::seconds(300));
    const BackendReply reply = co_await token.task(std::move(sending));
    const QJsonObject object = reply.jsonObject();
    if (!reply.status) {
        m_mlxError = setupTransportError(reply);
    } else if (!reply.isSuccess()) {
        m_mlxError = setupReplyText(object, {"message", "error"}, QStringLiteral("Installation failed (HTTP %1).").arg(*reply.status));
    } else if (llmReplyTrue(object, "ok")) {
        m_mlxInstalled = true;
        emit changed();
        QCoro::Task<> recommended = loadMlxRecommended(token);
        co_await token.task(std::move(recommended));
        QCoro::Task<> local = loadMlxModels(token);
        co_await token.task(std::move(local));
    } else {
        m_mlxError = setupReplyText(object, {"message", "error"}, QStringLiteral("Installation failed."));
    }
    m_isInstallingMlx = false;
    emit changed();
}

QCoro::Task<bool> LLMChoiceModel::saveMlxChoice(CancelToken token)
{
    if (!setupBackendURL(m_backend, QStringLiteral("preferences"))) {
        m_mlxError = QStringLiteral("Backend not ready. Please wait and try again.");
        m_failedSave = LLMChoice::mlx;
        emit changed();
        co_return false;
    }
    QCoro::Task<QString> asking = setupLocalEngineURL(token, m_backend);
    const QString localURL = co_await token.task(std::move(asking));
    QJsonObject body{{QStringLiteral("inference_engine"), QStringLiteral("mlx")},
                     {QStringLiteral("mlx_enabled"), true},
                     {QStringLiteral("use_local_ollama"), false},
                     {QStringLiteral("backend_base_url"), localURL},
                     {QStringLiteral("llm_setup_complete"), !m_mlxSelectedModelPath.isEmpty()},
                     {QStringLiteral("first_run_validation_required"), false}};
    if (!m_mlxSelectedModelPath.isEmpty())
        body.insert(QStringLiteral("mlx_model"), m_mlxSelectedModelPath);
    QCoro::Task<BackendReply> saving = savePreferences(token, body);
    const BackendReply reply = co_await token.task(std::move(saving));
    const QJsonObject object = reply.jsonObject();
    bool saved = false;
    if (!reply.status)
        m_mlxError = setupTransportError(reply);
    else if (!reply.isSuccess())
        m_mlxError = setupReplyText(object, {"error"}, QStringLiteral("Could not save MLX preferences (HTTP %1).").arg(*reply.status));
    else if (llmReplyFalse(object, "ok"))
        m_mlxError = setupReplyText(object, {"message", "error"}, QStringLiteral("Could not save MLX preferences."));
    else
        saved = true;
    if (!saved) {
        m_failedSave = LLMChoice::mlx;
        emit changed();
    }
    co_return saved;
}

QCoro::Task<> LLMChoiceModel::checkAndSaveRemote(CancelToken token)
{
    m_refusedForModelChoice = false;
    if (m_remoteURL.trimmed().isEmpty()) {
        m_urlValidationError = QStringLiteral("Please enter a backend URL, or choose another option.");
        emit changed();
        co_return;
    }
    const QString address = normalizedRemoteURL(m_remoteURL);
    if (!setupBackendURL(m_backend, QStringLiteral("preferences"))) {
        m_urlValidationError = QStringLiteral("Backend not ready. Please wait and try again.");
        emit changed();
        co_return;
    }
    m_isValidatingURL = true;
    emit changed();
    // The check chat's own path takes, unless its failure for these very fields is on screen:
    // then Continue saves them as they are, to be mended later in Settings.
    const QString subject = remoteCheckSubject();
    if (m_shownFailedCheck != subject) {
        m_shownFailedCheck.reset();
        QCoro::Task<bool> checking = runRemoteCheck(token);
        const bool passed = co_await token.task(std::move(checking));
        if (!passed || m_remoteModel.trimmed().isEmpty()) {
            if (!passed) {
                m_shownFailedCheck = remoteCheckSubject();
                m_urlValidationError = QStringLiteral("Could not confirm that server at /models. The URL will still be "
                                                      "saved, and you can adjust it later in Settings \u2192 Models.");
            } else {
                // Several chat models and none chosen: the user picks, nothing is taken for them.
                m_refusedForModelChoice = true;
                m_urlValidationError = QStringLiteral("Choose the model to chat with.");
            }
            m_isValidatingURL = false;
            emit changed();
            co_return;
        }
    }
    QJsonObject body{{QStringLiteral("inference_engine"), QStringLiteral("external")},
                     {QStringLiteral("mlx_enabled"), false},
                     {QStringLiteral("use_external_backend"), true},
                     {QStringLiteral("use_local_ollama"), false},
                     {QStringLiteral("backend_base_url"), address},
                     {QStringLiteral("llm_setup_complete"), true}};
    if (!m_remoteAPIKey.trimmed().isEmpty())
        body.insert(QStringLiteral("backend_api_key"), m_remoteAPIKey.trimmed());
    if (!m_remoteModel.trimmed().isEmpty())
        body.insert(QStringLiteral("external_model"), m_remoteModel.trimmed());
    QCoro::Task<BackendReply> saving = savePreferences(token, body);
    const BackendReply reply = co_await token.task(std::move(saving));
    const QJsonObject object = reply.jsonObject();
    bool saved = false;
    if (!reply.status)
        m_urlValidationError = setupTransportError(reply);
    else if (!reply.isSuccess())
        m_urlValidationError = setupReplyText(object, {"error"}, QStringLiteral("Could not save remote URL (HTTP %1).").arg(*reply.status));
    else if (llmReplyFalse(object, "ok"))
        m_urlValidationError = setupReplyText(object, {"message", "error"}, QStringLiteral("Could not save remote URL."));
    else
        saved = true;
    if (saved)
        emit continueRequested();
    m_isValidatingURL = false;
    emit changed();
}

QCoro::Task<> LLMChoiceModel::continueWithExo(CancelToken token)
{
    bool saved = false;
    if (!setupBackendURL(m_backend, QStringLiteral("preferences"))) {
        m_urlValidationError = tr("Backend not ready. Please wait and try again.");
    } else {
        const QJsonObject body{{QStringLiteral("inference_engine"), QStringLiteral("exo")},
                               {QStringLiteral("mlx_enabled"), false},
                               {QStringLiteral("use_external_backend"), false},
                               {QStringLiteral("backend_base_url"), exoBackendURL},
                               {QStringLiteral("exo_backend_base_url"), exoBackendURL},
                               {QStringLiteral("llm_setup_complete"), true}};
        QCoro::Task<BackendReply> saving = savePreferences(token, body);
        const BackendReply reply = co_await token.task(std::move(saving));
        if (!reply.status)
            m_urlValidationError = setupTransportError(reply);
        else if (!reply.isSuccess())
            m_urlValidationError = setupReplyText(reply.jsonObject(), {"error"},
                                                  QStringLiteral("Could not save Exo preferences (HTTP %1).").arg(*reply.status));
        else
            saved = true;
    }
    if (saved) {
        emit continueRequested();
        co_return;
    }
    m_failedSave = LLMChoice::exo;
    emit changed();
}

QCoro::Task<> LLMChoiceModel::continueLater(CancelToken token)
{
    bool saved = false;
    if (!setupBackendURL(m_backend, QStringLiteral("preferences"))) {
        m_urlValidationError = QStringLiteral("Backend not ready. Please wait and try again.");
    } else {
        const QJsonObject body{{QStringLiteral("mlx_enabled"), false}, {QStringLiteral("llm_setup_complete"), false}};
        QCoro::Task<BackendReply> saving = savePreferences(token, body);
        const BackendReply reply = co_await token.task(std::move(saving));
        const QJsonObject object = reply.jsonObject();
        if (!reply.status)
            m_urlValidationError = setupTransportError(reply);
        else if (!reply.isSuccess())
            m_urlValidationError = setupReplyText(object, {"error"}, QStringLiteral("Could not save setup choice (HTTP %1).").arg(*reply.status));
        else if (llmReplyFalse(object, "ok"))
            m_urlValidationError = setupReplyText(object, {"message", "error"}, QStringLiteral("Could not save setup choice."));
        else
            saved = true;
    }
    if (saved) {
        emit continueRequested();
        co_return;
    }
    m_failedSave = LLMChoice::later;
    emit changed();
}

QCoro::Task<> LLMChoiceModel::loadMlxRecommended(CancelToken token)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/recommended"));
    if (!url)
        co_return;
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "GET", std::nullopt, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status || !reply.data || !jsonObjectOf(*reply.data))
        co_return;
    const std::optional<QList<QJsonObject>> objects = llmObjectList(reply.jsonObject(), "recommended");
    if (!objects)
        co_return;
    QList<LLMRecommendedEntry> entries;
    for (const QJsonObject& object : *objects) {
        if (const std::optional<LLMRecommendedEntry> entry = parseRecommendedEntry(object))
            entries.append(*entry);
    }
    if (entries.isEmpty())
        co_return;
    m_mlxRecommended = entries;
    if (m_mlxSelectedRecommendedIndex >= entries.size())
        m_mlxSelectedRecommendedIndex = 0;
    emit changed();
}

QCoro::Task<> LLMChoiceModel::loadMlxModels(CancelToken token)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/models"));
    if (!url)
        co_return;
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "GET", std::nullopt, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status || !reply.data || !jsonObjectOf(*reply.data))
        co_return;
    const std::optional<QList<QJsonObject>> objects = llmObjectList(reply.jsonObject(), "models");
    if (!objects)
        co_return;
    QList<LLMLocalModel> models;
    for (const QJsonObject& object : *objects) {
        const QJsonValue path = object.value(QStringLiteral("path"));
        if (!path.isString())
            continue;
        models.append(LLMLocalModel{path.toString(), setupReplyText(object, {"display_name"}, path.toString())});
    }
    m_mlxModels = models;
    if (m_mlxSelectedModelPath.isEmpty() && !models.isEmpty())
        m_mlxSelectedModelPath = models.first().path;
    emit changed();
}

void LLMChoiceModel::startMlxDownload()
{
    if (m_isDownloadingMlx || m_mlxSelectedRecommendedIndex < 0 || m_mlxSelectedRecommendedIndex >= m_mlxRecommended.size())
        return;
    const LLMRecommendedEntry entry = m_mlxRecommended.at(m_mlxSelectedRecommendedIndex);
    m_isDownloadingMlx = true;
    m_mlxDownloadJobId.clear();
    m_mlxDownloadProgressText = QStringLiteral("Starting download\u2026");
    m_mlxDownloadBarFraction = 0;
    m_mlxDownloadBytesLabel.clear();
    m_mlxDownloadError.clear();
    emit changed();
    m_downloadTask.start([this, entry](CancelToken token) { return runMlxDownload(token, entry); });
}

void LLMChoiceModel::endMlxDownload(const std::optional<QString>& error)
{
    if (error)
        m_mlxDownloadError = *error;
    m_isDownloadingMlx = false;
    m_mlxDownloadJobId.clear();
    m_mlxDownloadProgressText.clear();
    m_mlxDownloadBytesLabel.clear();
    emit changed();
}

QCoro::Task<> LLMChoiceModel::runMlxDownload(CancelToken token, LLMRecommendedEntry entry)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/download"));
    if (!url) {
        endMlxDownload(std::nullopt);
        co_return;
    }
    const QJsonObject body{{QStringLiteral("hf_repo"), entry.repo}};
    QCoro::Task<BackendReply> starting = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(60));
    const BackendReply started = co_await token.task(std::move(starting));
    const QJsonObject startReply = started.jsonObject();
    if (!started.status) {
        endMlxDownload(setupTransportError(started));
        co_return;
    }
    if (!started.isSuccess()) {
        endMlxDownload(setupReplyText(startReply, {"message", "error"}, QStringLiteral("Download failed (HTTP %1).").arg(*started.status)));
        co_return;
    }
    const QJsonValue job = startReply.value(QStringLiteral("job_id"));
    if (!llmReplyTrue(startReply, "ok") || !job.isString()) {
        endMlxDownload(setupReplyText(startReply, {"message", "error"}, QStringLiteral("Download failed.")));
        co_return;
    }
    const QString jobID = job.toString();
    m_mlxDownloadJobId = jobID;
    emit changed();
    // The base URL of the start stays the poll's: a restarted backend has forgotten the job.
    const std::optional<QUrl> statusURL = backendURLForID(QStringLiteral("preferences/mlx/download/status"), jobID, baseURLOf(m_backend));
    int senseless = 0;
    co_await token.sleep(m_pollInterval);
    for (;;) {
        if (!statusURL) {
            endMlxDownload(kLLMTrackerLost);
            co_return;
        }
        QCoro::Task<BackendReply> polling = sendSetupRequest(token, m_backend, *statusURL, "GET", std::nullopt, std::chrono::seconds(12));
        const BackendReply reply = co_await token.task(std::move(polling));
        std::optional<QJsonObject> parsed;
        if (reply.status && reply.data)
            parsed = jsonObjectOf(*reply.data);
        if (!parsed) {
            // Replies that keep making no sense end the download instead of polling forever.
            if (++senseless >= kLLMSenselessPolls) {
                endMlxDownload(kLLMTrackerLost);
                co_return;
            }
            co_await token.sleep(m_pollInterval);
            continue;
        }
        senseless = 0;
        const QJsonObject object = *parsed;
        const QString status = setupReplyText(object, {"status"}, QString());
        const QJsonValue progress = object.value(QStringLiteral("progress"));
        if (progress.isDouble())
            m_mlxDownloadBarFraction = std::clamp(progress.toDouble(), 0.0, 1.0);
        const qint64 downloaded = llmReplyBytes(object, "downloaded_bytes");
        const qint64 total = llmReplyBytes(object, "total_bytes");
        if (total > 0)
            m_mlxDownloadBytesLabel = formatBytes(downloaded) + QStringLiteral(" / ") + formatBytes(total);
        else if (downloaded > 0)
            m_mlxDownloadBytesLabel = formatBytes(downloaded) + QStringLiteral(" downloaded");
        else
            m_mlxDownloadBytesLabel.clear();
        if (status == QLatin1String("completed")) {
            m_mlxDownloadBarFraction = 1;
            m_mlxDownloadProgressText = QStringLiteral("Complete");
            emit changed();
            QCoro::Task<> loading = loadMlxModels(token);
            co_await token.task(std::move(loading));
            endMlxDownload(std::nullopt);
            co_return;
        }
        if (status == QLatin1String("failed") || status == QLatin1String("error")) {
            endMlxDownload(setupReplyText(object, {"message"}, QStringLiteral("Download failed.")));
            co_return;
        }
        if (status == QLatin1String("cancelled")) {
            endMlxDownload(std::nullopt);
            co_return;
        }
        if (status == QLatin1String("unknown")) {
            QString message = setupReplyText(object, {"message"}, QString());
            if (message.isEmpty())
                message = kLLMTrackerLost;
            endMlxDownload(message);
            co_return;
        }
        m_mlxDownloadProgressText = setupReplyText(object, {"message"}, QStringLiteral("Downloading ") + entry.display + QStringLiteral("\u2026"));
        emit changed();
        co_await token.sleep(m_pollInterval);
    }
}

void LLMChoiceModel::stopMlxDownload()
{
    const QString job = m_mlxDownloadJobId.trimmed();
    if (job.isEmpty())
        return;
    const std::optional<QUrl> url = setupBackendURLForID(m_backend, QStringLiteral("preferences/mlx/download/cancel"), job);
    if (!url)
        return;
    const QUrl target = *url;
    m_stopTask.start([this, target](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, target, "POST", std::nullopt, std::chrono::seconds(60));
        co_await token.task(std::move(sending));
    });
}
