#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class BackendEndpoint;

// A failed stage of the recommended run: domain "Setup", a code (49 = the user stopped the
// download) and the description shown (after setupFailureMessage).
struct SetupStageFailure
{
    int code = 0;
    QString description;
    // A failure that ends the run at once (the save after a passing verification).
    bool endsRun = false;
};

// One entry of the backend's recommended model list.
struct MlxRecommendedModel
{
    QString repo;
    QString display;
    QString ram;
    bool recommended = false;
    QString revision;

    bool operator==(const MlxRecommendedModel&) const = default;
};

// A model already on disk, as the backend lists it.
struct MlxInstalledModel
{
    QString path;
    QString display;
};

// What the test chat of a started model said.
struct MlxVerifyResult
{
    bool ok = false;
    QString message;
    QString code;
};

// One entry of "recommended"; nothing when "repo" is not a string.
std::optional<MlxRecommendedModel> parseRecommendedModel(const QJsonObject& object);
// The installed model that belongs to `repository`, or empty: by cache folder, by name, by hub
// cache folder, then by the repository's last name piece; never an unrelated model.
QString matchInstalledModel(const QList<MlxInstalledModel>& models, const QString& repository);
// The text the screen shows for a failed run's error description.
QString setupFailureMessage(const QString& description);
// The warning shown for a failed optional tools run.
QString toolSetupWarning(const QString& failure);
bool isLocalSearchDockerFailure(const QString& failure);

// The one-click recommended setup: tools, the local model runtime, the recommended model's
// download, saving, starting and verifying it, with one repair and a fixed fallback model.
// Holds the screen's state; the run belongs to the model, which ends with the screen.
class RecommendedSetupModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString fallbackRepo = QStringLiteral("mlx-community/gemma-4-12B-it-4bit");

    explicit RecommendedSetupModel(BackendEndpoint* backend, QObject* parent = nullptr);

    bool didStart() const { return m_didStart; }
    bool isRunning() const { return m_isRunning; }
    QString statusTitle() const { return m_statusTitle; }
    QString statusDetail() const { return m_statusDetail; }
    QString errorMessage() const { return m_errorMessage; }
    QString optionalToolsWarning() const { return m_optionalToolsWarning; }
    bool showModelDownloadProgress() const { return m_showModelDownloadProgress; }
    double modelDownloadProgressFraction() const { return m_modelDownloadProgressFraction; }
    QString modelDownloadBytesLabel() const { return m_modelDownloadBytesLabel; }
    QString activeMlxDownloadJobId() const { return m_activeMlxDownloadJobId; }
    // Every (title, detail) pair the run has shown, oldest first.
    const QList<QPair<QString, QString>>& statusHistory() const { return m_statusHistory; }

    // The screen came on screen: the first time starts the run.
    void appeared();
    // "Retry": a complete new run.
    void retry();
    // "Stop download": asks the backend to cancel the running download job.
    void stopModelDownload();

    // Tests shorten every wait of the run by this factor (polls, back-offs, the success pause).
    void setWaitScaleForTesting(double scale) { m_waitScale = scale; }

signals:
    void changed();
    // The run succeeded; the shell shows its done screen.
    void continueRequested();

private:
    enum class CandidateOutcome { succeeded, nextCandidate };

    QCoro::Task<> runRecommendedSetup(CancelToken token);
    QCoro::Task<CandidateOutcome> attemptCandidate(CancelToken token, QString repository, QList<MlxRecommendedModel> list,
                                                   QSet<QString>* repaired);
    QCoro::Task<QString> runOptionalToolsStage(CancelToken token);
    QCoro::Task<std::optional<QString>> runToolStepsAndWait(CancelToken token, QStringList steps);
    QCoro::Task<> ensureMlxRuntime(CancelToken token);
    QCoro::Task<> installMlxRuntime(CancelToken token);
    QCoro::Task<QList<MlxRecommendedModel>> fetchRecommendedModels(CancelToken token);
    QCoro::Task<QString> downloadMlxModel(CancelToken token, QString repository, QString revision);
    QCoro::Task<QString> followDownload(CancelToken token, QString jobID);
    QCoro::Task<QString> resolveModelPath(CancelToken token, QString repository, QString downloadedPath);
    QCoro::Task<QList<MlxInstalledModel>> fetchInstalledModels(CancelToken token);
    QCoro::Task<> saveRecommendedEngine(CancelToken token, QString modelPath, int contextLength, bool ready);
    QCoro::Task<> startMlxModel(CancelToken token, QString modelPath, QString repository, int contextLength);
    QCoro::Task<MlxVerifyResult> verifyMlxModel(CancelToken token, int attemptLimit);

    void setStatus(const QString& title, const QString& detail);
    void setDetail(const QString& detail);
    void endDownloadProgress();
    std::chrono::milliseconds scaled(std::chrono::milliseconds wait) const;

    BackendEndpointRef m_backend;
    bool m_didStart = false;
    bool m_isRunning = false;
    QString m_statusTitle;
    QString m_statusDetail;
    QString m_errorMessage;
    QString m_optionalToolsWarning;
    bool m_showModelDownloadProgress = false;
    double m_modelDownloadProgressFraction = 0;
    QString m_modelDownloadBytesLabel;
    QString m_activeMlxDownloadJobId;
    QList<QPair<QString, QString>> m_statusHistory;
    double m_waitScale = 1.0;

    OwnedTask m_stopTask;
    OwnedTask m_runTask;
};
