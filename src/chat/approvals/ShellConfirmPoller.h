#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/approvals/PendingGrantFolder.h"
#include "chat/approvals/PendingShellConfirm.h"
#include "platform/OwnedTask.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;
class PythonBackend;

// The application's side of the backend's approval requests: reads the one pending request
// ("app/confirm/pending") twice a second, publishes what the main window shows (the shell
// approval sheet, the folder or browser-cookie sheet, or a decision alert) and delivers the
// user's answer, for a shell request first through the reply file, else over HTTP.
class ShellConfirmPoller : public QObject
{
    Q_OBJECT
public:
    struct RecentChoice
    {
        QUuid id;
        QDateTime timestamp;
        QString type;
        std::optional<QString> kind;
        QString summary;
        QString choice;

        bool operator==(const RecentChoice&) const = default;
    };

    enum class AnswerDeliveryResult { delivered, alreadyResolved, rejected, failed };

    static constexpr std::chrono::milliseconds kPollInterval{500};
    static constexpr std::chrono::milliseconds kPollTimeout{8000};
    static constexpr std::chrono::milliseconds kAnswerTimeout{30000};
    static constexpr std::chrono::milliseconds kAnswerRetryPause{250};
    static constexpr int kAnswerAttempts = 3;
    static constexpr qsizetype kMaxRecentChoices = 10;
    // How long an answered request is not asked again while the backend catches up with it.
    static constexpr std::chrono::milliseconds kAnsweredGrace{10000};

    static const QString& deliveryErrorText();
    static const QString& replyFileName();
    static const QString& expectationFileName();

    explicit ShellConfirmPoller(QObject* parent = nullptr);
    ~ShellConfirmPoller() override;

    // Remembers the backend (weakly) and polls every 0.5 s, the first time 0.5 s from now.
    // Calling it again restarts the timer with the new backend.
    void start(BackendEndpoint* backend);
    void start(PythonBackend* backend);

    bool hasPendingPrompt() const;
    // Answers the current request with a choice word; does nothing when none is pending.
    void respond(const QString& choice);

    QString approvalTitle() const;
    QString approvalMessage() const;

    std::optional<QString> pendingCommand() const { return m_pendingCommand; }
    std::optional<QString> pendingDescription() const { return m_pendingDescription; }
    std::optional<QString> pendingRequestID() const { return m_pendingRequestID; }
    std::optional<QString> pendingType() const { return m_pendingType; }
    std::optional<QString> pendingKind() const { return m_pendingKind; }
    QJsonObject pendingContext() const { return m_pendingContext; }
    std::optional<QString> pendingResponsePath() const { return m_pendingResponsePath; }
    bool showAlert() const { return m_showAlert; }
    std::optional<PendingShellConfirm> pendingShellConfirm() const { return m_pendingShellConfirm; }
    // The documents of the pending confirmation when it is a document change; else empty.
    QList<DocumentChangeRow> pendingDocumentChanges() const;
    std::optional<PendingGrantFolder> pendingGrantFolder() const { return m_pendingGrantFolder; }
    bool showBrowserCookieDialog() const { return m_showBrowserCookieDialog; }
    QList<RecentChoice> recentChoices() const { return m_recentChoices; }
    bool showDeliveryError() const { return m_showDeliveryError; }
    QString deliveryErrorMessage() const { return m_deliveryErrorMessage; }
    // The main window's alert was closed; the text stays.
    void setShowDeliveryError(bool show);
    // The browser-cookie dialog was closed with no request left to answer.
    void setShowBrowserCookieDialog(bool show);

    // Scales the time a shell prompt stays up (its "timeout_seconds"); tests shorten it.
    void setPromptTimeoutScale(double scale) { m_promptTimeoutScale = scale; }

    BackendEndpoint* backend() const;
    bool isPolling() const { return m_timer != nullptr && m_timer->isActive(); }

    // One poll now (the timer's work; tests call it directly).
    void pollOnce();

    // Reads one reply of the pending endpoint (what a poll does with a JSON object).
    void readPendingReply(const QJsonObject& reply);

    // The pending command whole, each secret Kavo keeps in it by its name.
    std::optional<QString> redactedPendingCommand() const;
    // Where secrets Kavo keeps stand in the pending command.
    QList<CommandSecret> pendingCommandSecrets() const;
    // What the list of answers says of the pending request: for a command, the command.
    QString recentChoiceSummary() const;
    void recordRecentChoice(const QString& type, const std::optional<QString>& kind, const QString& summary,
                            const QString& choice);

    static std::optional<PendingGrantFolder> makePendingGrantFolder(const QString& requestID, const QJsonObject& context);
    static double parseTimeoutSeconds(const QJsonValue& value);

    // The reply-file channel: true when the reply file now holds this answer and the backend
    // still expects it. Keeps no state.
    static bool writeShellReplyFile(const QString& requestID, const QString& choice,
                                    const std::optional<QString>& responsePath);
    static QString shellReplyFileURL(const std::optional<QString>& responsePath);
    static QString defaultShellReplyFileURL(const QString& home);
    // The home folder with links resolved and the path standardised.
    static QString resolvedHomeFolder();
    // `path` with the links of its existing part resolved and the path standardised.
    static QString resolvedPath(const QString& path);
    static bool isInsideFolder(const QString& path, const QString& folder);

signals:
    // Any of the request fields (pending*, prompts, alert flags) changed.
    void stateChanged();
    void pendingShellConfirmChanged();
    void pendingGrantFolderChanged();
    void recentChoicesChanged();
    void deliveryErrorChanged();
    // A poll finished (whatever it found).
    void polled();
    // An answer's delivery ended, with its outcome.
    void answerDelivered(const QString& requestID, const QString& choice, bool delivered);

private:
    QCoro::Task<> poll(CancelToken token);
    QCoro::Task<> watchShownRequest(CancelToken token, QString requestID);
    QCoro::Task<> deliver(CancelToken token, QString requestID, QString choice, QString type,
                          std::optional<QString> kind, std::optional<QString> responsePath, QString summary,
                          bool fileAlreadyWritten, bool recordChoice, bool reportFailure);
    QCoro::Task<AnswerDeliveryResult> postAnswer(CancelToken token, QString requestID, QString choice, QString type,
                                                 std::optional<QString> kind);

    void startDelivery(const QString& requestID, const QString& choice, const QString& type,
                       const std::optional<QString>& kind, const std::optional<QString>& responsePath,
                       const QString& summary, bool fileAlreadyWritten, bool recordChoice, bool reportFailure);
    void publishAfterTurn(const QString& requestID, std::optional<PendingShellConfirm> shell,
                          std::optional<PendingGrantFolder> folder);
    OwnedTask& newTask();
    void clearRequest();
    // The backend no longer waits for the shown request: take it off the screen unanswered.
    void dismissUnanswered(const QString& requestID);
    void reportFailure();
    bool wasJustAnswered(const QString& requestID);

    std::optional<QString> m_pendingCommand;
    // The command the places were read for, and the places.
    std::pair<QString, QList<CommandSecret>> m_pendingCommandSecrets;
    std::optional<QString> m_pendingDescription;
    std::optional<QString> m_pendingRequestID;
    std::optional<QString> m_pendingType;
    std::optional<QString> m_pendingKind;
    QJsonObject m_pendingContext;
    std::optional<QString> m_pendingResponsePath;
    bool m_showAlert = false;
    std::optional<PendingShellConfirm> m_pendingShellConfirm;
    std::optional<PendingGrantFolder> m_pendingGrantFolder;
    bool m_showBrowserCookieDialog = false;
    QList<RecentChoice> m_recentChoices;
    bool m_showDeliveryError = false;
    QString m_deliveryErrorMessage;
    QTimer* m_timer = nullptr;
    BackendEndpointRef m_backend;
    bool m_pollInFlight = false;

    QTimer m_promptTimeout;
    double m_promptTimeoutScale = 1.0;
    QHash<QString, QDeadlineTimer> m_answered;
    std::list<std::unique_ptr<OwnedTask>> m_tasks;
    OwnedTask m_pollTask;
};

Q_DECLARE_METATYPE(ShellConfirmPoller::RecentChoice)
