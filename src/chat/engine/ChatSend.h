#pragma once

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/MultipartMessageResponse.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QHttpMultiPart;

// Sending for one chat view model: the requests of the turn controls, the composer-clear
// handshake that waits for a send's acknowledgement, and the upload limits.
class ChatSend
{
public:
    explicit ChatSend(ChatViewModel& chat);
    ~ChatSend();
    ChatSend(const ChatSend&) = delete;
    ChatSend& operator=(const ChatSend&) = delete;

    // The backend refuses uploads over 500 MB; larger files are refused before anything is sent.
    static constexpr qint64 kMaxUploadBytes = 500LL * 1024 * 1024;

    // The turn controls' requests; each runs in its own owned task.
    QCoro::Task<> regenerateTask(CancelToken token);
    QCoro::Task<> beginEditLastMessageTask(CancelToken token);
    QCoro::Task<> cancelEditLastMessageTask(CancelToken token);
    QCoro::Task<> retryInterruptedReplyTask(CancelToken token);
    QCoro::Task<> sendMessageActionTask(CancelToken token, QString action, int messageIndex);
    void startRegenerate();
    void startEdit(bool cancel);
    void startStop();
    void startRetry();
    void startMessageAction(const QString& action, int messageIndex);
    bool isSendingAction() const;
    static bool isBackendNumbered(const ChatMessage& message);
    // The text the composer shows to edit a message: its trimmed text, else its attachments.
    static QString composerTextForEdit(const ChatMessage& message);

    // Composer-clear handshake: a send is acknowledged by the stream or by a reloaded history.
    void beginAwaitingComposerClear(bool isEdit);
    void acknowledgeComposerClear();
    void acknowledgeComposerClearFromHistory();
    void abandonComposerClear();
    void finishPendingEditAck();
    bool awaitingComposerClearAfterSend() const { return m_awaitingComposerClearAfterSend; }
    std::optional<int> composerClearExpectedUserMessageCount() const { return m_composerClearExpectedUserMessageCount; }
    bool pendingEditSendAck() const { return m_pendingEditSendAck; }

    using MultipartMessageResponse = ::MultipartMessageResponse;
    // The outcome of a 2xx upload reply: accepted or not, and the text to show (none clears it).
    struct UploadVerdict
    {
        bool accepted = false;
        std::optional<QString> errorText;
    };
    static UploadVerdict uploadVerdict(const std::optional<MultipartMessageResponse>& response);
    static ChatViewModel::AttachmentDigestOutcome attachmentDigestOutcome(int status, const QByteArray& body,
                                                                          const QString& label,
                                                                          const std::optional<QString>& folderSlug);

    void dropPendingEditAck() { m_pendingEditSendAck = false; }
    // Sends to a thread left behind are not awaited in the next one.
    void forgetSentUserMessages() { m_sentUserMessageCount.reset(); }
    void expectSentUserMessage();
    void withdrawSentUserMessage();
    bool awaitsSentUserMessage() const;
    // The conversation a send goes to (the one shown when it was made), once its stream reads;
    // none when the model went away meanwhile.
    QCoro::Task<std::optional<QString>> threadReadyForSend(CancelToken token);
    struct EarlyStreamMarks
    {
        quint64 acks = 0;
        quint64 failures = 0;
    };
    EarlyStreamMarks earlyStreamMarks() const { return {m_earlyComposerAcks, m_earlySendFailures}; }
    // An acknowledgement or a turn failure the stream brought while no send awaited one.
    void noteEarlyComposerAck() { ++m_earlyComposerAcks; }
    void noteEarlySendFailure() { ++m_earlySendFailures; }
    // An accepted send: keeps or clears the error on screen, then awaits its acknowledgement
    // unless the stream already settled it.
    void settleAcceptedSend(const EarlyStreamMarks& before, bool isEdit, bool acknowledgedByReply,
                            const std::optional<QString>& notice);

private:
    ChatViewModel& m_chat;
    bool m_awaitingComposerClearAfterSend = false;
    std::optional<int> m_composerClearExpectedUserMessageCount;
    bool m_pendingEditSendAck = false;
    // Stream acknowledgements (reply started, own message echoed) seen while no send awaited
    // one: the stream can beat the send's own reply, and then the send is acknowledged at once.
    quint64 m_earlyComposerAcks = 0;
    // Turn failures seen the same way: a send whose turn already failed awaits nothing.
    quint64 m_earlySendFailures = 0;
    // The user-message count the sends in flight will bring the list to: until it is reached, a
    // user message that repeats the last one's text is the new message, not an echo of the old.
    std::optional<int> m_sentUserMessageCount;
    // The backend tells a turn's events only to a stream open at that moment: a send made while
    // the conversation's stream is still being opened (a switch or first connection under way)
    // waits for it, at most this long, or its turn would never show.
    static constexpr std::chrono::milliseconds kSendAwaitsStreamFor{10000};
    // Last, so they are cancelled before the state they write goes away.
    OwnedTask m_regenerateTask;
    OwnedTask m_editTask;
    OwnedTask m_stopTask;
    OwnedTask m_retryTask;
    OwnedTask m_messageActionTask;
};
