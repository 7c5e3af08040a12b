#pragma once

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "chat/engine/ContextUsage.h"
#include "chat/engine/MultipartMessageResponse.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ChatViewModel;
class QHttpMultiPart;

// The backend requests of one chat view model: thread actions, the send and upload posts,
// the stop of an interrupted reply, the health probe and the context usage read.
class ChatRequests
{
public:
    explicit ChatRequests(ChatViewModel& chat);
    ~ChatRequests();
    ChatRequests(const ChatRequests&) = delete;
    ChatRequests& operator=(const ChatRequests&) = delete;

    // One JSON POST of a thread action ("regenerate", "message_action", "trigger_stop",
    // "set_thread"): true when it succeeded. A 409 reply is shown as the send error.
    QCoro::Task<bool> postThreadAction(CancelToken token, QString path, std::optional<QJsonObject> body);
    // "set_thread"; nothing is sent for an empty id.
    QCoro::Task<> selectThreadOnBackend(CancelToken token, QString threadID);
    // "message_action" with "cancel_edit_last" or "edit_last": true when the backend accepted it.
    QCoro::Task<bool> postEditAction(CancelToken token, QString action);
    // "trigger_stop"; nothing is sent without a backend address or for an empty id.
    QCoro::Task<> requestStop(CancelToken token, QString threadID);
    // Asks the backend once to stop the interrupted reply of `threadID`.
    void startInterruptStop(const QString& threadID);
    // "chat/dismiss_interrupted": the backend stops offering the thread's stored cut-off reply.
    void startInterruptDismiss(const QString& threadID);
    // "chat/keep_interrupted" with a cut-off reply as shown: true when the backend settled it
    // (stored, had it already, or refused it), false when it asks to be asked again (a reply
    // still runs there), nothing when it did not answer or had no room to store it.
    QCoro::Task<std::optional<bool>> postUnstoredReply(CancelToken token, QJsonObject body);
    // After a failed send: shows "Backend unavailable." when the backend does not answer.
    QCoro::Task<> probeBackendHealth(CancelToken token);

    // The JSON "send" on a ready backend; the raw reply (status absent without an HTTP reply).
    static QCoro::Task<BackendReply> postSendRequest(CancelToken token, BackendConnection connection, QByteArray body);
    // True when a successful send reply names a non-blank "command".
    static bool sendReplyHasCommand(const QByteArray& reply);
    // The one line shown for a failed chat request; `action` is the path or empty.
    static QString sendFailureMessage(const QByteArray& body, int status, bool hasFiles, const QString& action);
    // The multipart upload's reply: the raw reply and its decoded object (none when undecodable).
    struct MultipartReply
    {
        BackendReply reply;
        std::optional<MultipartMessageResponse> response() const;
    };
    static QCoro::Task<MultipartReply> postMultipartRequest(CancelToken token, BackendConnection connection,
                                                            std::shared_ptr<QHttpMultiPart> body);

    // Reads the thread's context usage; a newer read replaces a running one.
    void fetchContextUsage(const QString& threadID);
    bool isFetchingContextUsage() const { return m_contextUsageTask.isRunning(); }
    // The thread's context usage as last read or streamed; changes announce contextUsageChanged.
    const std::optional<ContextUsage>& contextUsage() const { return m_contextUsage; }
    void setContextUsage(const std::optional<ContextUsage>& value);

private:
    ChatViewModel& m_chat;
    std::optional<ContextUsage> m_contextUsage;
    // Threads whose dismissed interruption the backend has not been told of yet.
    QStringList m_pendingDismissals;
    // Last, so they are cancelled before the state they write goes away.
    OwnedTask m_contextUsageTask;
    OwnedTask m_interruptStopTask;
    OwnedTask m_interruptDismissTask;
};
