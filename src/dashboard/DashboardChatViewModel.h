#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "platform/OwnedTask.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <optional>

class BackendEndpoint;
class QNetworkAccessManager;

// One row of the dashboard's mini-chat.
struct DashboardChatMessage
{
    QUuid id;
    QString text;
    bool isUser = false;
    bool isStreaming = false;
    // A reply the backend stored as cut off ("kind" "interrupted").
    bool isInterrupted = false;

    static DashboardChatMessage make(const QString& text, bool isUser, bool isStreaming = false);
    bool operator==(const DashboardChatMessage&) const = default;
};

// The two commands the mini-chat answers itself.
enum class DashboardChatCommand { New, Help };

// "/new" exactly, "/help" alone or followed by a space (trimmed, any case); else no command.
std::optional<DashboardChatCommand> parseDashboardSlashCommand(const QString& text);
// The last `limit` user and assistant rows of a history, trimmed; blank and "init" rows skipped.
// A reply stored as cut off is marked so; a blank cut-off row marks the reply it closes (or
// stands as an empty marked reply when the cut came before the first word).
QList<DashboardChatMessage> dashboardMessagesFromHistory(const QJsonArray& rows, int limit);
// Same authors, trimmed texts and cut-off marks, position by position (ids and streaming flags aside).
bool isSameDashboardTranscript(const QList<DashboardChatMessage>& a, const QList<DashboardChatMessage>& b);

// The dashboard's mini-chat: its own thread (kept in the user defaults until "/new"), sends
// through POST "send" with "surface": "dashboard", replies from the thread's chat stream, and
// reconciliation with the stored history after each reply. The conversation is ensured as
// "Dashboard" before each send and filed in the "Dashboard" folder after each accepted one.
class DashboardChatViewModel : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kThreadIDKey = "kavo_dashboard_native_thread_id_v1";
    static constexpr int kHistoryLimit = 50;

    explicit DashboardChatViewModel(QObject* parent = nullptr);
    ~DashboardChatViewModel() override;

    const QList<DashboardChatMessage>& messages() const { return m_messages; }
    QString composerText() const { return m_composerText; }
    void setComposerText(const QString& text);
    QString statusLine() const { return m_statusLine; }
    bool isSending() const { return m_isSending; }
    bool isWorking() const { return m_isWorking; }
    bool isStreamConnected() const { return m_streamTask.isRunning(); }

    // The thread id; one is made and stored when none is.
    QString threadID();
    void setBackend(BackendEndpoint* backend);

    // Starts the stream unless it runs (the chat's `connect`).
    void connectStream();
    // Ends the stream and a pending reconciliation; the transcript stays.
    void stop();
    // Sends the composer's text or runs a slash command; the task belongs to the model.
    void send();
    void scheduleReconcile(int delayMilliseconds);
    void handleSlashCommand(DashboardChatCommand command);
    void restoreAfterSendError(const QString& message);
    void startNewConversation();
    // One stream event (the text after "data: ") of the stream of `streamThreadID`.
    void handleStreamEvent(const QString& payload, const QString& streamThreadID);

    // Stream pauses; tests shorten them.
    struct StreamTiming
    {
        std::chrono::milliseconds failedRetry{1000};
        std::chrono::milliseconds refusedRetry{1500};
        // A body that ended cleanly is reopened after this pause, never at once.
        std::chrono::milliseconds endedRetry{1000};
        // The stream client's longest wait for data, before the headers too: a connection silent
        // for longer fails and is reopened after failedRetry (the backend writes a keep-alive
        // every few seconds).
        std::chrono::milliseconds dataWait{600000};
    };
    void setStreamTiming(StreamTiming timing) { m_streamTiming = timing; }
    // How many times the stream has connected (tests).
    int streamConnectionCount() const { return m_streamConnections; }

signals:
    void messagesChanged();
    void composerTextChanged();
    void statusLineChanged();
    void isSendingChanged();
    void isWorkingChanged();
    // The stream opened (after each reconnect).
    void streamConnected();

private:
    void setMessages(QList<DashboardChatMessage> messages);
    void setStatusLine(const QString& text);
    void setIsSending(bool sending);
    void setIsWorking(bool working);
    QString storeNewThreadID();
    void backendConnectionChanged();

    QCoro::Task<> sendNow(CancelToken token);
    QCoro::Task<> reconcileAfter(CancelToken token, int delayMilliseconds);
    QCoro::Task<> reconcileWithHistory(CancelToken token);
    QCoro::Task<BackendReply> chatRequest(CancelToken token, QUrl url, QByteArray method, std::optional<QJsonObject> body);

    // Conversation set-up (ensure, folder, filing).
    QCoro::Task<> ensureConversation(CancelToken token, QUrl baseURL, QString threadID);
    QCoro::Task<std::optional<QString>> ensureDashboardFolderID(CancelToken token, QUrl baseURL);
    QCoro::Task<> fileThreadInDashboardFolder(CancelToken token, QUrl baseURL, QString threadID);

    // Stream.
    void startStreamTask();
    QCoro::Task<> runStream(CancelToken token, QString threadID);
    QCoro::Task<bool> readStreamOnce(CancelToken token, QString threadID, bool* endedCleanly);
    void ensureStreamingMessage();
    void appendChunk(const QString& text);
    void upsertStreamingMessage(const QString& text, bool streaming);
    void finishStreamingMessage();
    int streamingMessageIndex() const;

    QList<DashboardChatMessage> m_messages;
    QString m_composerText;
    QString m_statusLine;
    bool m_isSending = false;
    bool m_isWorking = false;
    QString m_pendingSendSnapshot;
    QString m_agentBuffer;
    std::optional<QUuid> m_streamingMessageID;
    BackendEndpointRef m_backend;
    QMetaObject::Connection m_backendWatch;
    // The endpoint's address and token as last seen, to tell a new backend from a state change.
    QString m_streamAddressKey;
    StreamTiming m_streamTiming;
    int m_streamConnections = 0;
    QNetworkAccessManager* m_session = nullptr;

    // Tasks last, so they are cancelled before the state they write goes away.
    OwnedTask m_reconcileTask;
    OwnedTask m_sendTask;
    OwnedTask m_streamTask;
};
