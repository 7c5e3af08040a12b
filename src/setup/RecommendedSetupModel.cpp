#include "setup/RecommendedSetupModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "platform/JsonMembers.h"
#include "setup/MlxReply.h"
#include "setup/SetupRequests.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

const QString kTrackerLost = QStringLiteral(
    "The download tracker was lost (the engine may have restarted). Files already on this computer are kept \u2014 start "
    "the download again to continue from where it stopped.");
constexpr int kStoppedDownloadCode = 49;
// Status replies that are no JSON object, in a row, before a download counts as lost.
constexpr int kSenselessDownloadReplies = 40;

SetupStageFailure recommendedFailure(const QString& description, int code = 0)
{
    return SetupStageFailure{code, description, false};
}

// The string member when present (an empty one counts), else nothing; read by the shared reader.
std::optional<QString> recommendedText(const QJsonObject& object, const char* key)
{
    return MlxReply::fromObject(object).string(QLatin1String(key));
}

bool recommendedTrue(const QJsonObject& object, const char* key)
{
    return MlxReply::fromObject(object).isTrue(QLatin1String(key));
}

qint64 recommendedBytes(const QJsonObject& object, const char* key)
{
    return MlxReply::fromObject(object).int64(QLatin1String(key)).value_or(0);
}

} // namespace

std::optional<MlxRecommendedModel> parseRecommendedModel(const QJsonObject& object)
{
    const std::optional<QString> repo = recommendedText(object, "repo");
    if (!repo)
        return std::nullopt;
    MlxRecommendedModel model;
    model.repo = *repo;
    model.display = recommendedText(object, "display").value_or(*repo);
    model.ram = recommendedText(object, "ram").value_or(QString());
    const QJsonValue recommended = object.value(QStringLiteral("recommended"));
    model.recommended = recommended.isBool() && recommended.toBool();
    model.revision = recommendedText(object, "revision").value_or(QString());
    return model;
}

QString matchInstalledModel(const QList<MlxInstalledModel>& models, const QString& repository)
{
    if (models.isEmpty())
        return {};
    const QString repo = repository.toLower();
    const QString key = QString(repository).replace(u'/', QStringLiteral("__")).toLower();
    for (const MlxInstalledModel& model : models) {
        const QString path = model.path.toLower();
        if (path.contains(QLatin1String("/.kavo/mlx/models/")) && path.endsWith(u'/' + key))
            return model.path;
    }
    for (const MlxInstalledModel& model : models) {
        if ((model.path + u' ' + model.display).toLower().contains(repo))
            return model.path;
    }
    const QStringList pieces = repo.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() >= 2) {
        const QString name = QStringLiteral("models--") + pieces[0] + QStringLiteral("--") + pieces[1];
        for (const MlxInstalledModel& model : models) {
            if (model.path.toLower().contains(name))
                return model.path;
        }
    }
    // The last piece counts only as a whole name (the folder's last part or the display name),
    // so "7b" never picks some other 7B model; one unrelated model on disk is never taken.
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    if (last.isEmpty())
        return {};
    QList<const MlxInstalledModel*> found;
    for (const MlxInstalledModel& model : models) {
        QString folder = model.path.toLower();
        while (folder.endsWith(u'/'))
            folder.chop(1);
        folder = folder.mid(folder.lastIndexOf(u'/') + 1);
        const QString tail = folder.mid(std::max(folder.lastIndexOf(QLatin1String("__")), folder.lastIndexOf(QLatin1String("--"))) + 2);
        const bool named = folder == last || tail == last || model.display.toLower() == last;
        if (named)
            found.append(&model);
    }
    return found.size() == 1 ? found.first()->path : QString();
}

QString setupFailureMessage(const QString& description)
{
    const QString trimmed = description.trimmed();
    const QString lower = trimmed.toLower();
    if (lower.contains(QLatin1String("did not become ready within")) || lower.contains(QLatin1String("still starting in the background")))
        return QStringLiteral("The local model is still starting. Wait about a minute, then retry.");
    if (lower.contains(QLatin1String("libavdevice")) || lower.contains(QLatin1String("class avf")))
        return QStringLiteral("The local model runtime is still initializing. Please retry in a few seconds.");
    if (!trimmed.isEmpty())
        return trimmed;
    return QStringLiteral("Setup failed. Please retry.");
}

bool isLocalSearchDockerFailure(const QString& failure)
{
    const QString lower = failure.toLower();
    return lower.contains(QLatin1String("searxng:"))
           && (lower.contains(QLatin1String("permission denied")) || lower.contains(QLatin1String("docker.sock"))
               || lower.contains(QLatin1String("cannot connect to the docker daemon"))
               || lower.contains(QLatin1String("is the docker daemon running")));
}

QString toolSetupWarning(const QString& failure)
{
    const QString trimmed = failure.trimmed();
    const QString lower = trimmed.toLower();
    if (lower.contains(QLatin1String("searxng:"))
        && (lower.contains(QLatin1String("permission denied")) || lower.contains(QLatin1String("docker.sock"))))
        return QStringLiteral("Local search couldn't start due to Docker permissions. Setup will continue; you can enable "
                              "local search later in Settings > Network.");
    if (lower.contains(QLatin1String("searxng:")))
        return QStringLiteral("Local search setup failed. Setup will continue; you can retry local search later in Settings > "
                              "Network.");
    if (lower.contains(QLatin1String("playwright:")))
        return QStringLiteral("Browser automation setup failed. Setup will continue; you can install Playwright later in "
                              "Settings > Advanced.");
    if (lower.contains(QLatin1String("utility_model:")))
        return QStringLiteral("Utility model setup failed. Setup will continue; background processing may be slower until you "
                              "install it in Settings.");
    if (!trimmed.isEmpty())
        return QStringLiteral("Optional tools could not be fully installed (") + trimmed + QStringLiteral("). Setup will continue.");
    return QStringLiteral("Optional tools could not be fully installed. Setup will continue.");
}

RecommendedSetupModel::RecommendedSetupModel(BackendEndpoint* backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_statusTitle(QStringLiteral("Setting up Kavo..."))
    , m_statusDetail(QStringLiteral("Installing required components and selecting a recommended model."))
{
}

std::chrono::milliseconds RecommendedSetupModel::scaled(std::chrono::milliseconds wait) const
{
    return std::chrono::milliseconds(qint64(std::llround(double(wait.count()) * m_waitScale)));
}

void RecommendedSetupModel::setStatus(const QString& title, const QString& detail)
{
    m_statusTitle = title;
    m_statusDetail = detail;
    m_statusHistory.append({title, detail});
    emit changed();
}

void RecommendedSetupModel::setDetail(const QString& detail)
{
    setStatus(m_statusTitle, detail);
}

void RecommendedSetupModel::endDownloadProgress()
{
    m_showModelDownloadProgress = false;
    m_modelDownloadBytesLabel.clear();
    m_activeMlxDownloadJobId.clear();
    emit changed();
}

void RecommendedSetupModel::appeared()
{
    if (m_didStart)
        return;
    m_didStart = true;
    retry();
}

void RecommendedSetupModel::retry()
{
    if (m_isRunning)
        return;
    m_runTask.start([this](CancelToken token) { return runRecommendedSetup(token); });
}

void RecommendedSetupModel::stopModelDownload()
{
    const QString job = m_activeMlxDownloadJobId.trimmed();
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

QCoro::Task<> RecommendedSetupModel::runRecommendedSetup(CancelToken token)
{
    if (m_isRunning)
        co_return;
    m_isRunning = true;
    m_errorMessage.clear();
    m_optionalToolsWarning.clear();
    emit changed();

    std::optional<SetupStageFailure> failure;
    bool succeeded = false;
    try {
        if (!baseURLOf(m_backend))
            throw recommendedFailure(QStringLiteral("Backend not available."));
        QCoro::Task<QString> tools = runOptionalToolsStage(token);
        const QString warning = co_await token.task(std::move(tools));
        if (!warning.isEmpty()) {
            m_optionalToolsWarning = warning;
            setStatus(QStringLiteral("Continuing setup..."), QStringLiteral("Optional tools had issues. Continuing with model setup."));
        }
        QCoro::Task<> runtime = ensureMlxRuntime(token);
        co_await token.task(std::move(runtime));
        QCoro::Task<QList<MlxRecommendedModel>> listing = fetchRecommendedModels(token);
        const QList<MlxRecommendedModel> list = co_await token.task(std::move(listing));

        QString primary = fallbackRepo;
        for (const MlxRecommendedModel& model : list) {
            if (model.recommended) {
                primary = model.repo;
                break;
            }
        }
        if (primary.isEmpty())
            throw recommendedFailure(QStringLiteral("No recommended MLX models were returned."));
        QStringList candidates{primary};
        if (primary != fallbackRepo && !primary.toLower().contains(QLatin1String("gemma-4")))
            candidates.append(fallbackRepo);

        QSet<QString> repaired;
        std::optional<SetupStageFailure> lastError;
        for (qsizetype index = 0; index < candidates.size() && !succeeded; ++index) {
            const QString repository = candidates[index];
            std::optional<SetupStageFailure> candidateFailure;
            CandidateOutcome outcome = CandidateOutcome::nextCandidate;
            try {
                QCoro::Task<CandidateOutcome> attempt = attemptCandidate(token, repository, list, &repaired);
                outcome = co_await token.task(std::move(attempt));
            } catch (const SetupStageFailure& error) {
                candidateFailure = error;
            }
            if (!candidateFailure) {
                succeeded = outcome == CandidateOutcome::succeeded;
                continue;
            }
            if (candidateFailure->code == kStoppedDownloadCode || candidateFailure->endsRun || repository == fallbackRepo)
                throw *candidateFailure;
            lastError = candidateFailure;
        }
        if (!succeeded) {
            if (lastError)
                throw *lastError;
            throw recommendedFailure(QStringLiteral("Could not verify a working MLX model."));
        }
    } catch (const SetupStageFailure& error) {
        failure = error;
    }

    if (failure) {
        if (failure->code == kStoppedDownloadCode) {
            const QString kept = QStringLiteral("Files already on this computer are kept. Retry to continue from where it stopped.");
            m_errorMessage = kept;
            setStatus(QStringLiteral("Download stopped"), kept);
        } else {
            m_errorMessage = setupFailureMessage(failure->description);
            setStatus(QStringLiteral("Recommended setup failed"), QStringLiteral("Please retry setup."));
        }
        m_isRunning = false;
        emit changed();
        co_return;
    }
    setStatus(QStringLiteral("Setup complete"), QStringLiteral("Recommended settings are ready."));
    co_await token.sleep(scaled(std::chrono::milliseconds(700)));
    emit continueRequested();
    m_isRunning = false;
    emit changed();
}

QCoro::Task<RecommendedSetupModel::CandidateOutcome> RecommendedSetupModel::attemptCandidate(
    CancelToken token, QString repository, QList<MlxRecommendedModel> list, QSet<QString>* repaired)
{
    QString revision;
    for (const MlxRecommendedModel& model : list) {
        if (model.repo == repository) {
            revision = model.revision;
            break;
        }
    }
    int contextLength = 65536;
    if (repository.toLower().contains(QLatin1String("gemma-4")))
        contextLength = 32768;
    setStatus(QStringLiteral("Downloading model..."), QStringLiteral("Preparing ") + repository + QStringLiteral("."));
    QCoro::Task<QString> downloading = downloadMlxModel(token, repository, revision);
    const QString downloaded = co_await token.task(std::move(downloading));
    QCoro::Task<QString> resolving = resolveModelPath(token, repository, downloaded);
    const QString modelPath = co_await token.task(std::move(resolving));
    QCoro::Task<> saving = saveRecommendedEngine(token, modelPath, contextLength, false);
    co_await token.task(std::move(saving));
    QCoro::Task<> starting = startMlxModel(token, modelPath, repository, contextLength);
    co_await token.task(std::move(starting));
    setStatus(QStringLiteral("Verifying model..."), QStringLiteral("Running a quick startup check."));
    QCoro::Task<MlxVerifyResult> verifying = verifyMlxModel(token, 6);
    const MlxVerifyResult result = co_await token.task(std::move(verifying));
    std::optional<QString> readyPath;
    if (result.ok) {
        readyPath = modelPath;
    } else if (result.code == QLatin1String("mlx_template_mismatch") && !repaired->contains(repository)) {
        repaired->insert(repository);
        setStatus(QStringLiteral("Repairing model..."), QStringLiteral("Retrying a clean model fetch before fallback."));
        QCoro::Task<QString> again = downloadMlxModel(token, repository, revision);
        const QString downloadedAgain = co_await token.task(std::move(again));
        QCoro::Task<QString> resolvingAgain = resolveModelPath(token, repository, downloadedAgain);
        const QString repairedPath = co_await token.task(std::move(resolvingAgain));
        QCoro::Task<> restarting = startMlxModel(token, repairedPath, repository, contextLength);
        co_await token.task(std::move(restarting));
        QCoro::Task<MlxVerifyResult> reverifying = verifyMlxModel(token, 4);
        const MlxVerifyResult second = co_await token.task(std::move(reverifying));
        if (second.ok)
            readyPath = repairedPath;
    }
    if (readyPath) {
        std::optional<SetupStageFailure> saveFailure;
        try {
            QCoro::Task<> savingReady = saveRecommendedEngine(token, *readyPath, contextLength, true);
            co_await token.task(std::move(savingReady));
        } catch (const SetupStageFailure& error) {
            saveFailure = error;
        }
        if (saveFailure) {
            saveFailure->endsRun = true;
            throw *saveFailure;
        }
        co_return CandidateOutcome::succeeded;
    }
    if (result.code == QLatin1String("mlx_template_mismatch") && repository != fallbackRepo) {
        setStatus(QStringLiteral("Retrying with fallback model..."),
                  QStringLiteral("Primary model verification failed; trying a stable fallback."));
        co_return CandidateOutcome::nextCandidate;
    }
    QString message = result.message;
    if (message.isEmpty())
        message = QStringLiteral("Model verification failed.");
    throw recommendedFailure(message);
}

QCoro::Task<QString> RecommendedSetupModel::runOptionalToolsStage(CancelToken token)
{
    setStatus(QStringLiteral("Installing tools..."), QStringLiteral("Installing search, browser automation, and utility model."));
    const QStringList all{QStringLiteral("searxng"), QStringLiteral("playwright"), QStringLiteral("utility_model")};
    QCoro::Task<std::optional<QString>> firstRun = runToolStepsAndWait(token, all);
    const std::optional<QString> first = co_await token.task(std::move(firstRun));
    if (!first)
        co_return QString();
    if (isLocalSearchDockerFailure(*first)) {
        setDetail(QStringLiteral("Skipping local search and continuing optional installs."));
        const QStringList rest{QStringLiteral("playwright"), QStringLiteral("utility_model")};
        QCoro::Task<std::optional<QString>> secondRun = runToolStepsAndWait(token, rest);
        const std::optional<QString> second = co_await token.task(std::move(secondRun));
        if (second) {
            const QString both = *first + u'\n' + *second;
            const QString warning = toolSetupWarning(both);
            co_return warning;
        }
    }
    const QString warning = toolSetupWarning(*first);
    co_return warning;
}

// The failure text of one tool run; nothing when it finished.
QCoro::Task<std::optional<QString>> RecommendedSetupModel::runToolStepsAndWait(CancelToken token, QStringList steps)
{
    const std::optional<QUrl> runURL = setupBackendURL(m_backend, QStringLiteral("setup/run"));
    const std::optional<QUrl> statusURL = setupBackendURL(m_backend, QStringLiteral("setup/status"));
    if (!runURL || !statusURL) {
        const QString gone = QStringLiteral("Backend not available.");
        co_return std::optional<QString>(gone);
    }
    const QJsonObject body{{QStringLiteral("steps"), QJsonArray::fromStringList(steps)}};
    QCoro::Task<BackendReply> starting = sendSetupRequest(token, m_backend, *runURL, "POST", body, std::chrono::seconds(60));
    const BackendReply started = co_await token.task(std::move(starting));
    if (!started.status) {
        const QString text = setupTransportError(started);
        co_return std::optional<QString>(text);
    }
    if (!started.isSuccess()) {
        const QString text = QStringLiteral("Tool setup failed to start (HTTP %1).").arg(*started.status);
        co_return std::optional<QString>(text);
    }
    const QJsonObject startReply = started.jsonObject();
    if (!recommendedTrue(startReply, "ok")) {
        const QString text = setupReplyText(startReply, {"message", "error"}, QStringLiteral("Tool setup failed to start."));
        co_return std::optional<QString>(text);
    }
    QElapsedTimer clock;
    clock.start();
    int silent = 0;
    co_await token.sleep(scaled(std::chrono::milliseconds(1500)));
    for (;;) {
        if (clock.elapsed() > 1800 * 1000) {
            const QString text = QStringLiteral("Tool setup timed out.");
            co_return std::optional<QString>(text);
        }
        QCoro::Task<BackendReply> polling = sendSetupRequest(token, m_backend, *statusURL, "GET", std::nullopt, std::chrono::seconds(60));
        const BackendReply reply = co_await token.task(std::move(polling));
        if (!reply.status) {
            const QString text = setupTransportError(reply);
            co_return std::optional<QString>(text);
        }
        if (!reply.isSuccess()) {
            const QString text = QStringLiteral("Tool setup status check failed (HTTP %1).").arg(*reply.status);
            co_return std::optional<QString>(text);
        }
        const QJsonObject status = reply.jsonObject();
        const QString step = setupReplyText(status, {"step"}, QString());
        const QString error = setupReplyText(status, {"error"}, QString());
        const bool running = recommendedTrue(status, "running");
        if (!step.isEmpty() && step != QLatin1String("done"))
            setDetail(QStringLiteral("Installing ") + step + QStringLiteral("..."));
        if (step == QLatin1String("failed")) {
            QString text = error;
            if (text.isEmpty())
                text = QStringLiteral("Tool setup failed.");
            co_return std::optional<QString>(text);
        }
        if (!error.isEmpty())
            co_return std::optional<QString>(error);
        if (step == QLatin1String("done"))
            co_return std::nullopt;
        if (!step.isEmpty() || running) {
            silent = 0;
        } else if (silent > 2) {
            const QString text = QStringLiteral("Tool setup did not report progress.");
            co_return std::optional<QString>(text);
        } else {
            ++silent;
        }
        co_await token.sleep(scaled(std::chrono::milliseconds(1500)));
    }
}

QCoro::Task<> RecommendedSetupModel::ensureMlxRuntime(CancelToken token)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/status"));
    if (url) {
        QCoro::Task<BackendReply> asking = sendSetupRequest(token, m_backend, *url, "GET", std::nullopt, std::chrono::seconds(15));
        const BackendReply reply = co_await token.task(std::move(asking));
        if (reply.isSuccess() && reply.data && jsonObjectOf(*reply.data) && recommendedTrue(reply.jsonObject(), "venv_installed"))
            co_return;
    }
    QCoro::Task<> installing = installMlxRuntime(token);
    co_await token.task(std::move(installing));
}

QCoro::Task<> RecommendedSetupModel::installMlxRuntime(CancelToken token)
{
    setStatus(QStringLiteral("Installing mlx-serve..."), QStringLiteral("Preparing local model runtime."));
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/install"));
    if (!url)
        throw recommendedFailure(QStringLiteral("Backend not available."));
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", std::nullopt, std::chrono::seconds(300));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        throw recommendedFailure(setupTransportError(reply));
    if (!reply.isSuccess())
        throw recommendedFailure(QStringLiteral("MLX installation failed (HTTP %1).").arg(*reply.status));
    const QJsonObject object = reply.jsonObject();
    if (!recommendedTrue(object, "ok"))
        throw recommendedFailure(setupReplyText(object, {"message", "error"}, QStringLiteral("MLX installation failed.")));
}

QCoro::Task<QList<MlxRecommendedModel>> RecommendedSetupModel::fetchRecommendedModels(CancelToken token)
{
    setStatus(QStringLiteral("Choosing model..."), QStringLiteral("Selecting a recommended vision model based on available RAM."));
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/recommended"));
    if (!url)
        throw recommendedFailure(QStringLiteral("Backend not available."));
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "GET", std::nullopt, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        throw recommendedFailure(setupTransportError(reply));
    QList<MlxRecommendedModel> list;
    const QJsonValue entries = reply.jsonObject().value(QStringLiteral("recommended"));
    if (entries.isArray()) {
        const QJsonArray array = entries.toArray();
        const bool objects = std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
        if (objects) {
            for (const QJsonValue& entry : array) {
                if (const std::optional<MlxRecommendedModel> model = parseRecommendedModel(entry.toObject()))
                    list.append(*model);
            }
        }
    }
    co_return list;
}

QCoro::Task<QString> RecommendedSetupModel::downloadMlxModel(CancelToken token, QString repository, QString revision)
{
    setStatus(QStringLiteral("Downloading model..."), QStringLiteral("Downloading ") + repository + QStringLiteral("."));
    m_showModelDownloadProgress = true;
    m_modelDownloadProgressFraction = 0;
    m_modelDownloadBytesLabel.clear();
    m_activeMlxDownloadJobId.clear();
    emit changed();
    std::optional<SetupStageFailure> failure;
    QString result;
    try {
        const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/download"));
        if (!url)
            throw recommendedFailure(QStringLiteral("Backend not available."));
        QJsonObject body{{QStringLiteral("hf_repo"), repository}};
        if (!revision.isEmpty())
            body.insert(QStringLiteral("revision"), revision);
        QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(60));
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!reply.status)
            throw recommendedFailure(setupTransportError(reply));
        const QJsonObject object = reply.jsonObject();
        const std::optional<QString> job = recommendedText(object, "job_id");
        if (!reply.isSuccess() || !recommendedTrue(object, "ok") || !job)
            throw recommendedFailure(setupReplyText(object, {"message", "error"}, QStringLiteral("Model download failed.")));
        m_activeMlxDownloadJobId = *job;
        emit changed();
        QCoro::Task<QString> following = followDownload(token, *job);
        result = co_await token.task(std::move(following));
    } catch (const SetupStageFailure& error) {
        failure = error;
    }
    endDownloadProgress();
    if (failure)
        throw *failure;
    co_return result;
}

QCoro::Task<QString> RecommendedSetupModel::followDownload(CancelToken token, QString jobID)
{
    int senseless = 0;
    for (;;) {
        co_await token.sleep(scaled(std::chrono::milliseconds(500)));
        // The job id travels as one checked path segment.
        const std::optional<QUrl> url = setupBackendURLForID(m_backend, QStringLiteral("preferences/mlx/download/status"), jobID);
        if (!url)
            throw recommendedFailure(QStringLiteral("Backend not available."));
        QCoro::Task<BackendReply> polling = sendSetupRequest(token, m_backend, *url, "GET", std::nullopt, std::chrono::seconds(12));
        const BackendReply reply = co_await token.task(std::move(polling));
        if (!reply.status)
            throw recommendedFailure(setupTransportError(reply));
        std::optional<QJsonObject> parsed;
        if (reply.data)
            parsed = jsonObjectOf(*reply.data);
        if (!parsed) {
            // A tracker that keeps answering nonsense is as good as lost.
            if (++senseless >= kSenselessDownloadReplies)
                throw recommendedFailure(kTrackerLost);
            continue;
        }
        senseless = 0;
        const QJsonObject object = *parsed;
        const QString status = setupReplyText(object, {"status"}, QString());
        setDetail(setupReplyText(object, {"message"}, QStringLiteral("Downloading model...")));
        const QJsonValue progress = object.value(QStringLiteral("progress"));
        if (progress.isDouble())
            m_modelDownloadProgressFraction = std::clamp(progress.toDouble(), 0.0, 1.0);
        const qint64 downloaded = recommendedBytes(object, "downloaded_bytes");
        const qint64 total = recommendedBytes(object, "total_bytes");
        if (total > 0)
            m_modelDownloadBytesLabel = formatBytes(downloaded) + QStringLiteral(" / ") + formatBytes(total);
        else if (downloaded >= 1)
            m_modelDownloadBytesLabel = formatBytes(downloaded) + QStringLiteral(" downloaded");
        else
            m_modelDownloadBytesLabel.clear();
        emit changed();
        if (status == QLatin1String("completed")) {
            m_modelDownloadProgressFraction = 1.0;
            const QString finalPath = setupReplyText(object, {"final_model_path"}, QString());
            co_return finalPath;
        }
        if (status == QLatin1String("failed") || status == QLatin1String("error"))
            throw recommendedFailure(setupReplyText(object, {"message"}, QStringLiteral("Model download failed.")));
        if (status == QLatin1String("cancelled"))
            throw recommendedFailure(setupReplyText(object, {"message"}, QStringLiteral("Download stopped.")), kStoppedDownloadCode);
        if (status == QLatin1String("unknown")) {
            QString message = setupReplyText(object, {"message"}, QString());
            if (message.isEmpty())
                message = kTrackerLost;
            throw recommendedFailure(message);
        }
    }
}

QCoro::Task<QString> RecommendedSetupModel::resolveModelPath(CancelToken token, QString repository, QString downloadedPath)
{
    const QString trimmed = downloadedPath.trimmed();
    if (!trimmed.isEmpty())
        co_return trimmed;
    QCoro::Task<QList<MlxInstalledModel>> listing = fetchInstalledModels(token);
    const QList<MlxInstalledModel> models = co_await token.task(std::move(listing));
    QString matched = matchInstalledModel(models, repository);
    if (matched.isEmpty())
        matched = repository;
    co_return matched;
}

QCoro::Task<QList<MlxInstalledModel>> RecommendedSetupModel::fetchInstalledModels(CancelToken token)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/models"));
    if (!url)
        throw recommendedFailure(QStringLiteral("Backend not available."));
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "GET", std::nullopt, std::chrono::seconds(60));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        throw recommendedFailure(setupTransportError(reply));
    QList<MlxInstalledModel> models;
    const QJsonValue entries = reply.jsonObject().value(QStringLiteral("models"));
    if (entries.isArray()) {
        const QJsonArray array = entries.toArray();
        for (const QJsonValue& entry : array) {
            if (!entry.isObject())
                continue;
            const QJsonObject object = entry.toObject();
            const std::optional<QString> path = recommendedText(object, "path");
            if (!path)
                continue;
            models.append(MlxInstalledModel{*path, recommendedText(object, "display_name").value_or(*path)});
        }
    }
    co_return models;
}

QCoro::Task<> RecommendedSetupModel::saveRecommendedEngine(CancelToken token, QString modelPath, int contextLength, bool ready)
{
    setStatus(QStringLiteral("Finalizing setup..."), QStringLiteral("Saving recommended model settings."));
    QString setupState = QStringLiteral("configuring");
    if (ready)
        setupState = QStringLiteral("ready");
    QCoro::Task<QString> asking = setupLocalEngineURL(token, m_backend);
    const QString localURL = co_await token.task(std::move(asking));
    QJsonObject body{
        {QStringLiteral("mlx_enabled"), true},
        {QStringLiteral("use_local_ollama"), false},
        {QStringLiteral("backend_base_url"), localURL},
        {QStringLiteral("llm_setup_complete"), true},
        {QStringLiteral("llm_context_length"), contextLength},
        {QStringLiteral("first_run_ready_for_chat"), ready},
        {QStringLiteral("first_run_proactive_welcome_enabled"), ready},
        {QStringLiteral("first_run_init_failures"), 0},
        {QStringLiteral("first_run_validation_required"), true},
        {QStringLiteral("first_run_setup_state"), setupState},
    };
    if (!modelPath.isEmpty())
        body.insert(QStringLiteral("mlx_model"), modelPath);
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences"));
    if (!url)
        throw recommendedFailure(QStringLiteral("Backend not available."));
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(30));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        throw recommendedFailure(setupTransportError(reply));
    if (!reply.isSuccess())
        throw recommendedFailure(QStringLiteral("Saving model settings failed (HTTP %1).").arg(*reply.status));
    const QJsonObject object = reply.jsonObject();
    if (!recommendedTrue(object, "ok"))
        throw recommendedFailure(setupReplyText(object, {"message", "error"}, QStringLiteral("Saving model settings failed.")));
}

QCoro::Task<> RecommendedSetupModel::startMlxModel(CancelToken token, QString modelPath, QString repository, int contextLength)
{
    QString effective = modelPath;
    if (effective.isEmpty())
        effective = repository;
    setStatus(QStringLiteral("Starting model..."), QStringLiteral("Starting the local mlx-serve engine."));
    if (effective.isEmpty())
        throw recommendedFailure(QStringLiteral("No model path was resolved for mlx-serve startup."));
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/load_model"));
    if (!url)
        throw recommendedFailure(QStringLiteral("Backend not available."));
    const QJsonObject body{{QStringLiteral("model_path"), effective},
                           {QStringLiteral("model_type"), QStringLiteral("auto")},
                           {QStringLiteral("context_length"), contextLength}};
    QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(600));
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status)
        throw recommendedFailure(setupTransportError(reply));
    const QJsonObject object = reply.jsonObject();
    if (!reply.isSuccess() || !recommendedTrue(object, "ok"))
        throw recommendedFailure(setupReplyText(object, {"message", "error"}, QStringLiteral("Failed to start mlx-serve.")));
    QJsonObject probe;
    if (object.value(QStringLiteral("probe")).isObject())
        probe = object.value(QStringLiteral("probe")).toObject();
    const QJsonValue own = object.value(QStringLiteral("native_tool_calls_ok"));
    bool verified = false;
    if (own.isBool())
        verified = own.toBool();
    else
        verified = recommendedTrue(probe, "native_tool_calls_ok");
    if (verified)
        co_return;
    // Each text comes from the reply's own member when it is a string, else the probe's
    // ("message" the other way round); an empty one hides the other and the next is tried.
    std::optional<QString> warning = recommendedText(object, "fallback_warning");
    if (!warning)
        warning = recommendedText(probe, "fallback_warning");
    std::optional<QString> message = recommendedText(probe, "message");
    if (!message)
        message = recommendedText(object, "message");
    std::optional<QString> probeStatus = recommendedText(object, "probe_status");
    if (!probeStatus)
        probeStatus = recommendedText(probe, "probe_status");
    for (const std::optional<QString>& text : {warning, message, probeStatus}) {
        if (text && !text->isEmpty())
            throw recommendedFailure(*text);
    }
    throw recommendedFailure(QStringLiteral("Native tool calls were not verified for this model."));
}

QCoro::Task<MlxVerifyResult> RecommendedSetupModel::verifyMlxModel(CancelToken token, int attemptLimit)
{
    const std::optional<QUrl> url = setupBackendURL(m_backend, QStringLiteral("preferences/mlx/verify_chat"));
    if (!url)
        throw recommendedFailure(QStringLiteral("Backend not available."));
    const QJsonObject body{{QStringLiteral("max_tokens"), 1}};
    QElapsedTimer clock;
    clock.start();
    const qint64 deadlineMs = qint64(1200 * 1000 * m_waitScale);
    int attempts = 0;
    QString lastMessage = QStringLiteral("Model verification failed.");
    for (;;) {
        QCoro::Task<BackendReply> sending = sendSetupRequest(token, m_backend, *url, "POST", body, std::chrono::seconds(330));
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!reply.status)
            throw recommendedFailure(setupTransportError(reply));
        const QJsonObject object = reply.jsonObject();
        MlxVerifyResult result;
        result.ok = recommendedTrue(object, "ok");
        const QString message = setupReplyText(object, {"message"}, QString());
        result.code = setupReplyText(object, {"code"}, QString());
        if (result.ok) {
            result.message = message;
            co_return result;
        }
        result.message = message;
        if (result.message.isEmpty())
            result.message = lastMessage;
        bool stillLoading = result.code == QLatin1String("mlx_still_loading");
        if (!stillLoading && object.value(QStringLiteral("still_loading")).isBool())
            stillLoading = object.value(QStringLiteral("still_loading")).toBool();
        if (result.code == QLatin1String("mlx_template_mismatch") || clock.elapsed() >= deadlineMs)
            co_return result;
        if (stillLoading) {
            setDetail(QStringLiteral("Still preparing the model \u2014 the first run downloads and loads it, which can take "
                                     "several minutes."));
            co_await token.sleep(scaled(std::chrono::seconds(5)));
        } else {
            ++attempts;
            if (attempts >= attemptLimit)
                co_return result;
            const int seconds = std::min(1 << std::min(attempts, 4), 8);
            co_await token.sleep(scaled(std::chrono::seconds(seconds)));
        }
        if (!message.isEmpty())
            lastMessage = message;
    }
}
