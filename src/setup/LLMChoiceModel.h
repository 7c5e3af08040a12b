#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class BackendEndpoint;

// How the assistant reaches a language model, as the engine choice screen offers it.
enum class LLMChoice { mlx, exo, remote, later };

// One model the backend recommends for download.
struct LLMRecommendedEntry
{
    QString repo;
    QString display;
    QString size;
    QString ram;
    QStringList caps;
    bool recommended = false;
};

// One model already on this computer.
struct LLMLocalModel
{
    QString path;
    QString display;
};

// A recommended entry from one object of "recommended"; nothing without a string "repo".
std::optional<LLMRecommendedEntry> parseRecommendedEntry(const QJsonObject& object);
// The address the user typed, trimmed, with "http://" put in front unless it already starts
// with "http://" or "https://" (in any case).
QString normalizedRemoteURL(const QString& typed);

// The engine choice step of the advanced path: the four choices, the local runtime's install,
// the recommended models and their download, and the save of the chosen engine. Its work ends
// with it (the download poll included).
class LLMChoiceModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString exoBackendURL = QStringLiteral("http://127.0.0.1:52415/v1");

    explicit LLMChoiceModel(BackendEndpoint* backend, QObject* parent = nullptr);

    LLMChoice choice() const { return m_choice; }
    QString remoteURL() const { return m_remoteURL; }
    // Optional beside the address: the remote API's key (sent once with the save, and to the
    // connection check) and the model to chat with, picked from the check's list or typed.
    QString remoteAPIKey() const { return m_remoteAPIKey; }
    QString remoteModel() const { return m_remoteModel; }
    // The connection check runs through the backend the path chat takes (list the models, then a
    // one-token completion with the chosen one): the chat models it listed, and its words.
    const QStringList& remoteModels() const { return m_remoteModels; }
    QString remoteCheckMessage() const { return m_remoteCheckMessage; }
    bool remoteCheckOK() const { return m_remoteCheckOK; }
    bool isCheckingRemote() const { return m_isCheckingRemote; }
    bool isValidatingURL() const { return m_isValidatingURL; }
    QString urlValidationError() const { return m_urlValidationError; }
    bool isInstallingMlx() const { return m_isInstallingMlx; }
    bool mlxInstalled() const { return m_mlxInstalled; }
    QString mlxError() const { return m_mlxError; }
    const QList<LLMRecommendedEntry>& mlxRecommended() const { return m_mlxRecommended; }
    int mlxSelectedRecommendedIndex() const { return m_mlxSelectedRecommendedIndex; }
    const QList<LLMLocalModel>& mlxModels() const { return m_mlxModels; }
    QString mlxSelectedModelPath() const { return m_mlxSelectedModelPath; }
    bool isDownloadingMlx() const { return m_isDownloadingMlx; }
    QString mlxDownloadJobId() const { return m_mlxDownloadJobId; }
    QString mlxDownloadProgressText() const { return m_mlxDownloadProgressText; }
    double mlxDownloadBarFraction() const { return m_mlxDownloadBarFraction; }
    QString mlxDownloadBytesLabel() const { return m_mlxDownloadBytesLabel; }
    QString mlxDownloadError() const { return m_mlxDownloadError; }

    QString primaryButtonTitle() const;
    bool isPrimaryButtonDisabled() const;
    // The failed save of the current choice, shown beside the primary button (empty: none).
    QString saveErrorBesidePrimary() const;

    void setChoice(LLMChoice choice);
    void setRemoteURL(const QString& url);
    void setRemoteAPIKey(const QString& key);
    void setRemoteModel(const QString& model);
    void setSelectedRecommendedIndex(int index);
    void setSelectedModelPath(const QString& path);

    // The primary button: the continue action of the current choice.
    void pressPrimary();
    // "Check connection" beside the remote address.
    void checkRemoteConnection();
    void startMlxDownload();
    void stopMlxDownload();

    // The last refusal of Continue's address was for want of a chosen model, not of the address.
    bool refusedForModelChoice() const { return m_refusedForModelChoice; }

    void setPollIntervalForTesting(std::chrono::milliseconds interval) { m_pollInterval = interval; }

signals:
    void changed();
    void continueRequested();

private:
    QCoro::Task<> continueWithMlx(CancelToken token);
    QCoro::Task<> installMlx(CancelToken token);
    QCoro::Task<bool> saveMlxChoice(CancelToken token);
    QCoro::Task<> checkAndSaveRemote(CancelToken token);
    // Runs the backend's connection check for the typed address, key and model; true when it passed.
    QCoro::Task<bool> runRemoteCheck(CancelToken token);
    QString remoteCheckSubject() const;
    QCoro::Task<> continueWithExo(CancelToken token);
    QCoro::Task<> continueLater(CancelToken token);
    QCoro::Task<> loadMlxRecommended(CancelToken token);
    QCoro::Task<> loadMlxModels(CancelToken token);
    QCoro::Task<> runMlxDownload(CancelToken token, LLMRecommendedEntry entry);
    QCoro::Task<BackendReply> savePreferences(CancelToken token, QJsonObject body);
    void endMlxDownload(const std::optional<QString>& error);

    BackendEndpointRef m_backend;
    bool m_refusedForModelChoice = false;
    LLMChoice m_choice = LLMChoice::mlx;
    QString m_remoteURL;
    QString m_remoteAPIKey;
    QString m_remoteModel;
    QStringList m_remoteModels;
    QString m_remoteCheckMessage;
    bool m_remoteCheckOK = false;
    bool m_isCheckingRemote = false;
    // The address, key and model whose check failed and was shown: Continue saves them anyway.
    std::optional<QString> m_shownFailedCheck;
    bool m_isValidatingURL = false;
    QString m_urlValidationError;
    bool m_isInstallingMlx = false;
    bool m_mlxInstalled = false;
    QString m_mlxError;
    QList<LLMRecommendedEntry> m_mlxRecommended;
    int m_mlxSelectedRecommendedIndex = 0;
    QList<LLMLocalModel> m_mlxModels;
    QString m_mlxSelectedModelPath;
    bool m_isDownloadingMlx = false;
    QString m_mlxDownloadJobId;
    QString m_mlxDownloadProgressText;
    double m_mlxDownloadBarFraction = 0;
    QString m_mlxDownloadBytesLabel;
    QString m_mlxDownloadError;
    // Which choice's save failed last, so its message shows beside the primary button.
    std::optional<LLMChoice> m_failedSave;
    std::chrono::milliseconds m_pollInterval{500};

    OwnedTask m_stopTask;
    OwnedTask m_downloadTask;
    OwnedTask m_checkTask;
    OwnedTask m_actionTask;
};
