// The Models pane's local models: the installed list and the active one, the recommendations, a
// download followed to its end and a model installed from the hub after its compatibility check.

#include "settings/LLMsPrefsPaneModel.h"

#include "app/BackendURL.h"
#include "app/LocalEngineAddress.h"
#include "app/PreferencesViewModel.h"
#include "settings/LLMsObjectList.h"
#include "setup/MlxReply.h"

#include <QJsonValue>
#include <QMessageBox>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto kMlxDownloadTimeout = 30s;

const QString kTrackerLostText = QStringLiteral(
    "The download tracker was lost (the engine may have restarted). Files already on this computer are kept — click "
    "Download again to continue from where it stopped.");

} // namespace

QList<MLXLocalModel> LLMsModelsState::parseMLXModelList(const std::optional<QJsonObject>& reply, bool* failed)
{
    if (failed)
        *failed = !reply.has_value();
    QList<MLXLocalModel> models;
    const std::optional<QList<QJsonObject>> entries =
        reply ? llmsObjectList(*reply, QStringLiteral("models")) : std::nullopt;
    for (const QJsonObject& entry : entries.value_or(QList<QJsonObject>())) {
        const QJsonValue path = entry.value(QStringLiteral("path"));
        const QJsonValue display = entry.value(QStringLiteral("display_name"));
        if (path.isString() && display.isString())
            models.append(MLXLocalModel{path.toString(), display.toString()});
    }
    return models;
}

std::optional<MLXRecommendedModel> LLMsModelsState::parseMLXRecommendedModel(const QJsonObject& entry)
{
    const MlxReply reader = MlxReply::fromObject(entry);
    const std::optional<QString> repo = reader.string(QStringLiteral("repo"));
    if (!repo)
        return std::nullopt;
    MLXRecommendedModel model;
    model.repo = *repo;
    model.display = reader.string(QStringLiteral("display")).value_or(*repo);
    model.size = reader.string(QStringLiteral("size")).value_or(QString());
    model.ram = reader.string(QStringLiteral("ram")).value_or(QString());
    model.caps = reader.strings(QStringLiteral("caps")).value_or(QStringList());
    return model;
}

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXModels(CancelToken token)
{
    std::optional<QJsonObject> object;
    if (m_viewModel) {
        QCoro::Task<std::optional<QJsonValue>> asking =
            m_viewModel->requestJSON(token, QStringLiteral("preferences/mlx/models"));
        const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
        if (reply && reply->isObject())
            object = reply->toObject();
    }
    bool failed = false;
    const QList<MLXLocalModel> models = LLMsModelsState::parseMLXModelList(object, &failed);
    this->models.mlxModelsLoadFailed = failed;
    if (!failed)
        this->models.mlxModels = models;
    emit changed();
}

QCoro::Task<> LLMsPrefsPaneModel::refreshMLXRecommended(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking =
        m_viewModel->requestJSON(token, QStringLiteral("preferences/mlx/recommended"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
    const std::optional<QList<QJsonObject>> list = llmsObjectList(reply, QStringLiteral("recommended"));
    if (!list)
        co_return;
    QList<MLXRecommendedModel> entries;
    for (const QJsonObject& element : *list) {
        if (std::optional<MLXRecommendedModel> entry = LLMsModelsState::parseMLXRecommendedModel(element))
            entries.append(*entry);
    }
    models.mlxRecommended = entries;
    emit changed();
}

void LLMsPrefsPaneModel::chooseMLXModel(const QString& path)
{
    if (path == models.mlxSelectedModel)
        return;
    const QString previous = models.mlxSelectedModel;
    setSelectedModelFromHere(path);
    emit changed();
    runOperation([this, path, previous](CancelToken token) { return switchMLXModel(token, path, previous); });
}

void LLMsPrefsPaneModel::selectRecommendedIndex(int index)
{
    models.mlxSelectedRecommendedIndex = index;
    emit changed();
}

QCoro::Task<> LLMsPrefsPaneModel::switchMLXModel(CancelToken token, QString newPath, QString previousPath)
{
    PreferencesViewModel* store = m_viewModel;
    if (!store)
        co_return;
    QJsonObject change{{QStringLiteral("mlx_model"), newPath}};
    QCoro::Task<bool> saving = store->saveAndWait(token, change);
    const bool saved = co_await token.task(std::move(saving));
    if (!saved) {
        setSelectedModelFromHere(previousPath);
        showAlert(tr("Couldn't save model selection"),
                  tr("Kavo couldn't reach the local engine to save your choice. Check that it's running and try again."));
        co_return;
    }
    if (localServer.mlxEnabled && !newPath.isEmpty()) {
        QCoro::Task<> loading = loadMLXModel(token, newPath, tr("Model switch failed"), true);
        co_await token.task(std::move(loading));
        postActiveModelChanged();
    } else if (localServer.mlxEnabled) {
        QCoro::Task<> stopping = stopMLXServer(token);
        co_await token.task(std::move(stopping));
        postActiveModelChanged();
    } else {
        postActiveModelChanged();
    }
    emit changed();
}

// MARK: downloads

void LLMsPrefsPaneModel::resetMLXDownloadState()
{
    models.mlxIsDownloading = false;
    models.mlxDownloadJobId.clear();
    models.mlxDownloadProgress.clear();
    models.mlxDownloadBarFraction = 0;
    models.mlxDownloadBytesLabel.clear();
    emit changed();
}

void LLMsPrefsPaneModel::applyMLXDownloadProgress(const QJsonObject& status, const QString& label)
{
    const MlxReply reply = MlxReply::fromObject(status);
    QString text = reply.string(QStringLiteral("message")).value_or(tr("Downloading…"));
    if (text.isEmpty())
        text = tr("Downloading %1…").arg(label);
    models.mlxDownloadProgress = text;
    if (const std::optional<double> progress = reply.number(QStringLiteral("progress")))
        models.mlxDownloadBarFraction = std::clamp(*progress, 0.0, 1.0);
    const qint64 downloaded = reply.int64(QStringLiteral("downloaded_bytes")).value_or(0);
    const std::optional<double> total = reply.number(QStringLiteral("total_bytes"));
    if (total && *total > 0)
        models.mlxDownloadBytesLabel = formatBytes(downloaded) + QStringLiteral(" / ")
            + formatBytes(reply.int64(QStringLiteral("total_bytes")).value_or(0));
    else if (downloaded > 0)
        models.mlxDownloadBytesLabel = formatBytes(downloaded) + tr(" downloaded");
    emit changed();
}

void LLMsPrefsPaneModel::downloadSelectedRecommendedModelInTask()
{
    if (models.mlxSelectedRecommendedIndex < 0 || models.mlxSelectedRecommendedIndex >= models.mlxRecommended.size())
        return;
    const MLXRecommendedModel entry = models.mlxRecommended.at(models.mlxSelectedRecommendedIndex);
    runOperation([this, entry](CancelToken token) {
        return startMLXDownloadJob(token, QJsonObject{{QStringLiteral("hf_repo"), entry.repo}}, entry.display, QString());
    });
}

QCoro::Task<> LLMsPrefsPaneModel::startMLXDownloadJob(CancelToken token, QJsonObject body, QString label,
                                                      QString fallbackPath)
{
    if (!hasBackendAddress()) {
        showAlert(tr("Download failed"), tr("Could not reach the local engine."));
        co_return;
    }
    models.mlxIsDownloading = true;
    models.mlxDownloadJobId.clear();
    models.mlxDownloadProgress = tr("Starting download…");
    models.mlxDownloadBarFraction = 0;
    models.mlxDownloadBytesLabel.clear();
    emit changed();
    QCoro::Task<> running = runMLXDownloadJob(token, body, label, fallbackPath);
    co_await token.task(std::move(running));
    resetMLXDownloadState();
    emit downloadEnded();
}

QCoro::Task<> LLMsPrefsPaneModel::runMLXDownloadJob(CancelToken token, QJsonObject body, QString label,
                                                    QString fallbackPath)
{
    const PaneRequest request{.path = QStringLiteral("preferences/mlx/download"),
                              .body = body,
                              .timeout = kMlxDownloadTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        showAlert(tr("Download failed"), backendFailureText(reply));
        co_return;
    }
    const MlxReply start(reply);
    const std::optional<QString> jobID = start.string(QStringLiteral("job_id"));
    if (start.isTrue(QStringLiteral("ok")) && start.isTrue(QStringLiteral("already_installed"))) {
        const QString path = start.string(QStringLiteral("final_model_path")).value_or(fallbackPath);
        QCoro::Task<> finishing = finishMLXDownload(token, path);
        co_await token.task(std::move(finishing));
        co_return;
    }
    if (!start.isTrue(QStringLiteral("ok")) || !jobID) {
        showAlert(tr("Download failed"), start.string(QStringLiteral("message")).value_or(tr("Unknown error")));
        co_return;
    }
    models.mlxDownloadJobId = *jobID;
    emit changed();
    QCoro::Task<> following = followMLXDownload(token, *jobID, label);
    co_await token.task(std::move(following));
}

QCoro::Task<> LLMsPrefsPaneModel::followMLXDownload(CancelToken token, QString jobID, QString label)
{
    models.mlxDownloadProgress = tr("Downloading…");
    emit changed();
    // A tracker whose replies stop making sense (no reply at all for a long stretch) counts as lost.
    int unreadable = 0;
    constexpr int kUnreadableLimit = 60;
    while (!token.isCancelled() && m_viewModel) {
        const QString path = QStringLiteral("preferences/mlx/download/status/") + pathIDOrInvalid(jobID.trimmed());
        QCoro::Task<std::optional<QJsonValue>> asking = m_viewModel->requestJSON(token, path);
        const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
        if (reply && reply->isObject()) {
            unreadable = 0;
            const QJsonObject object = reply->toObject();
            applyMLXDownloadProgress(object, label);
            const MlxReply status = MlxReply::fromObject(object);
            const QString word = status.string(QStringLiteral("status")).value_or(QString());
            const QString message = status.string(QStringLiteral("message")).value_or(QString());
            if (word == QLatin1String("completed")) {
                models.mlxDownloadBarFraction = 1.0;
                emit changed();
                const QString finalPath = status.string(QStringLiteral("final_model_path")).value_or(QString());
                if (!finalPath.isEmpty()) {
                    QCoro::Task<> finishing = finishMLXDownload(token, finalPath);
                    co_await token.task(std::move(finishing));
                } else if (!message.isEmpty()) {
                    showAlert(tr("Download failed"), message);
                }
                co_return;
            }
            if (word == QLatin1String("failed") || word == QLatin1String("error")) {
                const QString failure = status.string(QStringLiteral("message")).value_or(tr("Download failed."));
                if (!failure.isEmpty())
                    showAlert(tr("Download failed"), failure);
                co_return;
            }
            if (word == QLatin1String("cancelled"))
                co_return;
            if (word == QLatin1String("unknown")) {
                showAlert(tr("Download interrupted"), message.isEmpty() ? kTrackerLostText : message);
                co_return;
            }
        } else if (++unreadable >= kUnreadableLimit) {
            showAlert(tr("Download interrupted"), kTrackerLostText);
            co_return;
        }
        co_await token.sleep(m_downloadPollInterval);
    }
}

QCoro::Task<> LLMsPrefsPaneModel::finishMLXDownload(CancelToken token, QString path)
{
    QCoro::Task<> refreshing = refreshMLXModels(token);
    co_await token.task(std::move(refreshing));
    if (!path.isEmpty())
        setSelectedModelFromHere(path);
    if (path.isEmpty())
        showAlert(tr("Model downloaded"),
                  tr("Download finished, but the model path could not be resolved. Check Settings → Models."));
    else
        showAlert(tr("Model downloaded"),
                  tr("Downloaded. It's selected in the menu above — click Load model when you're ready. Downloads do not "
                     "switch the active chat model automatically."));
}

QCoro::Task<> LLMsPrefsPaneModel::cancelMLXDownload(CancelToken token)
{
    const QString jobID = models.mlxDownloadJobId.trimmed();
    if (jobID.isEmpty())
        co_return;
    const PaneRequest request{.path = QStringLiteral("preferences/mlx/download/cancel"),
                              .id = jobID,
                              .timeout = kMlxDownloadTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    co_await token.task(std::move(sending));
}

QCoro::Task<> LLMsPrefsPaneModel::resumeActiveMLXDownload(CancelToken token)
{
    if (models.mlxIsDownloading || !m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> asking =
        m_viewModel->requestJSON(token, QStringLiteral("preferences/mlx/download/active"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(asking));
    const std::optional<QList<QJsonObject>> jobs = llmsObjectList(reply, QStringLiteral("jobs"));
    if (!jobs || jobs->isEmpty() || models.mlxIsDownloading)
        co_return;
    const QJsonObject job = jobs->first();
    const MlxReply reader = MlxReply::fromObject(job);
    const QString jobID = reader.string(QStringLiteral("job_id")).value_or(QString()).trimmed();
    if (jobID.isEmpty())
        co_return;
    const QString repo = reader.string(QStringLiteral("hf_repo")).value_or(QString());
    QString label;
    for (const MLXRecommendedModel& entry : std::as_const(models.mlxRecommended)) {
        if (entry.repo.compare(repo, Qt::CaseInsensitive) == 0) {
            label = entry.display;
            break;
        }
    }
    if (label.isEmpty())
        label = repo;
    if (label.isEmpty())
        label = QStringLiteral("model");
    models.mlxIsDownloading = true;
    models.mlxDownloadJobId = jobID;
    applyMLXDownloadProgress(job, label);
    QCoro::Task<> following = followMLXDownload(token, jobID, label);
    co_await token.task(std::move(following));
    resetMLXDownloadState();
    emit downloadEnded();
}

// MARK: install from the hub

void LLMsPrefsPaneModel::setCustomHfInput(const QString& text)
{
    if (text == models.customHfInput)
        return;
    models.customHfInput = text;
    if (text.trimmed() != models.customHfPreflightCheckedInput)
        models.customHfPreflight.reset();
    emit changed();
}

bool LLMsModelsState::preflightPasses(const QJsonObject& result)
{
    const MlxReply reader = MlxReply::fromObject(result);
    const QStringList blockers = reader.strings(QStringLiteral("blockers")).value_or(QStringList());
    return blockers.isEmpty() && reader.isTrue(QStringLiteral("ok"));
}

bool LLMsModelsState::preflightHasWarnings(const QJsonObject& result)
{
    return !MlxReply::fromObject(result).strings(QStringLiteral("warnings")).value_or(QStringList()).isEmpty();
}

void LLMsPrefsPaneModel::showDownloadBlockedAlert(const std::optional<QJsonObject>& result)
{
    QStringList blockers;
    if (result)
        blockers = MlxReply::fromObject(*result).strings(QStringLiteral("blockers")).value_or(QStringList());
    showAlert(tr("Cannot download"),
              blockers.isEmpty() ? tr("Compatibility check did not pass. Run Check compatibility again.")
                                 : blockers.join(QStringLiteral("\n\n")));
}

void LLMsPrefsPaneModel::downloadCustomHFModelInTask(bool acknowledgeWarnings)
{
    runOperation([this, acknowledgeWarnings](CancelToken token) { return downloadCustomHFModel(token, acknowledgeWarnings); });
}

QCoro::Task<> LLMsPrefsPaneModel::checkCustomHFCompatibility(CancelToken token)
{
    const QString trimmed = models.customHfInput.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (!hasBackendAddress()) {
        showAlert(tr("Compatibility check failed"), tr("Could not reach the local engine."));
        emit preflightEnded();
        co_return;
    }
    QCoro::Task<> checking =
        m_preflight.during(token, [this, trimmed](CancelToken token) { return preflightCustomHF(token, trimmed); });
    co_await token.task(std::move(checking));
    emit preflightEnded();
}

QCoro::Task<> LLMsPrefsPaneModel::preflightCustomHF(CancelToken token, QString trimmed)
{
    const PaneRequest request{.path = QStringLiteral("preferences/mlx/preflight"),
                              .body = QJsonObject{{QStringLiteral("url"), trimmed}},
                              .timeout = kMlxDownloadTimeout,
                              .waitsForBackend = false};
    QCoro::Task<BackendReply> sending = m_operations.send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        showAlert(tr("Compatibility check failed"), backendFailureText(reply));
        co_return;
    }
    const MlxReply result(reply);
    if (result.hasErrorStatus() && result.isEmpty()) {
        showAlert(tr("Compatibility check failed"), tr("Could not reach the local engine."));
        co_return;
    }
    models.customHfPreflight = result.object();
    models.customHfPreflightCheckedInput = trimmed;
    emit changed();
    const QStringList blockers = result.strings(QStringLiteral("blockers")).value_or(QStringList());
    if (result.httpStatus() == 429 && blockers.isEmpty()) {
        QString message = result.string(QStringLiteral("message")).value_or(QString());
        if (message.isEmpty())
            message = tr("Too many checks in a short time. Wait a moment and try again.");
        showAlert(tr("Compatibility check failed"), message);
    }
    const QString canonical = result.string(QStringLiteral("canonical_path")).value_or(QString());
    if (result.isTrue(QStringLiteral("already_installed")) && !canonical.isEmpty()) {
        QCoro::Task<> refreshing = refreshMLXModels(token);
        co_await token.task(std::move(refreshing));
        setSelectedModelFromHere(canonical);
    }
}

QCoro::Task<> LLMsPrefsPaneModel::downloadCustomHFModel(CancelToken token, bool acknowledgeWarnings)
{
    const QString trimmed = models.customHfInput.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (!models.customHfPreflight || models.customHfPreflightCheckedInput != trimmed) {
        QCoro::Task<> checking = checkCustomHFCompatibility(token);
        co_await token.task(std::move(checking));
        if (!models.customHfPreflight) {
            showDownloadBlockedAlert(std::nullopt);
            co_return;
        }
    }
    const QJsonObject result = *models.customHfPreflight;
    if (!LLMsModelsState::preflightPasses(result)) {
        showDownloadBlockedAlert(result);
        co_return;
    }
    const MlxReply reader = MlxReply::fromObject(result);
    if (LLMsModelsState::preflightHasWarnings(result) && !acknowledgeWarnings) {
        const QStringList warnings = reader.strings(QStringLiteral("warnings")).value_or(QStringList());
        QString detail = warnings.join(QStringLiteral("\n\n"));
        if (warnings.isEmpty())
            detail = tr("Click Download anyway to proceed after reviewing the warnings above.");
        showAlert(tr("Review warnings first"), detail);
        co_return;
    }
    const QString canonical = reader.string(QStringLiteral("canonical_path")).value_or(QString());
    if (reader.isTrue(QStringLiteral("already_installed"))) {
        QCoro::Task<> finishing = finishMLXDownload(token, canonical);
        co_await token.task(std::move(finishing));
        co_return;
    }
    const QString repo = reader.string(QStringLiteral("hf_repo")).value_or(QString());
    if (repo.isEmpty()) {
        showDownloadBlockedAlert(result);
        co_return;
    }
    QJsonObject body{{QStringLiteral("hf_repo"), repo}};
    if (acknowledgeWarnings)
        body.insert(QStringLiteral("acknowledge_warnings"), true);
    const QString revision = reader.string(QStringLiteral("revision")).value_or(QString());
    if (!revision.isEmpty())
        body.insert(QStringLiteral("revision"), revision);
    QCoro::Task<> starting = startMLXDownloadJob(token, body, repo, canonical);
    co_await token.task(std::move(starting));
}
