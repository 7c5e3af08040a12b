#include "chat/engine/ChatSend.h"

#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/MultipartFormField.h"
#include "chat/engine/ToolCatalogue.h"
#include "chat/engine/ToolResultRules.h"
#include "chat/engine/ToolStatusText.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "platform/JsonMembers.h"
#include "platform/OptionalText.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

const QString kWaitSendingBeforeEdit = QStringLiteral("Wait for your message to finish sending before editing.");
const QString kWaitReplyBeforeEdit = QStringLiteral("Wait for the current reply to finish before editing.");
const QString kEditRefused = QStringLiteral("Could not start edit — wait for the current reply to finish.");
const QString kWaitSendingBeforeRegenerate = QStringLiteral("Wait for your message to finish sending before regenerating.");
const QString kRegenerateRefused = QStringLiteral("Could not regenerate — wait for the current reply to finish.");
const QString kSendFailed = QStringLiteral("Failed to send message.");
const QString kAttachmentFailed = QStringLiteral("Failed to send attachment.");
const QString kTooLarge = QStringLiteral("File too large (max 500 MB).");

std::optional<QJsonObject> threadBody(const QString& threadID)
{
    if (threadID.isEmpty())
        return std::nullopt;
    return QJsonObject{{QStringLiteral("thread_id"), threadID}};
}

int userMessageCount(const QList<ChatMessage>& messages)
{
    int count = 0;
    for (const ChatMessage& message : messages) {
        if (message.isUser())
            ++count;
    }
    return count;
}

} // namespace

// ---- Sending -----------------------------------------------------------------------------

QCoro::Task<bool> ChatViewModel::sendMessage(CancelToken token, QString text, bool researchMode, bool editLast,
                                             std::optional<QJsonObject> knowledgeFocus, std::optional<QJsonObject> vaultFocus,
                                             std::optional<QJsonObject> resultsFocus)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        // Nothing went out: the composer keeps the text, and the user hears why.
        showSendError(backendNotReadyText());
        co_return false;
    }
    const QPointer<ChatViewModel> self(this);
    const std::optional<QString> threadID = co_await token.task(m_send->threadReadyForSend(token));
    if (!threadID)
        co_return false;
    QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("research_mode"), researchMode}};
    if (editLast)
        body.insert(QStringLiteral("edit_last"), true);
    if (!threadID->isEmpty())
        body.insert(QStringLiteral("thread_id"), *threadID);
    if (knowledgeFocus)
        body.insert(QStringLiteral("knowledge_focus"), *knowledgeFocus);
    if (vaultFocus)
        body.insert(QStringLiteral("vault_focus"), *vaultFocus);
    if (resultsFocus)
        body.insert(QStringLiteral("results_focus"), *resultsFocus);
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Compact);

    const ChatSend::EarlyStreamMarks marksBefore = m_send->earlyStreamMarks();
    if (!editLast)
        m_send->expectSentUserMessage();
    QCoro::Task<BackendReply> request = m_requests->postSendRequest(token, *connection, data);
    const BackendReply reply = co_await token.task(std::move(request));
    if (!self)
        co_return false;
    if (!reply.status || !reply.isSuccess()) {
        if (!editLast)
            m_send->withdrawSentUserMessage();
        if (!reply.status)
            showSendError(kSendFailed);
        else
            showSendError(m_requests->sendFailureMessage(reply.data.value_or(QByteArray()), *reply.status, false, QString()));
        QCoro::Task<> probe = m_requests->probeBackendHealth(token);
        co_await token.task(std::move(probe));
        co_return false;
    }
    const bool ranCommand = m_requests->sendReplyHasCommand(reply.data.value_or(QByteArray()));
    // A command adds no user message of its own.
    if (ranCommand && !editLast)
        m_send->withdrawSentUserMessage();
    m_send->settleAcceptedSend(marksBefore, editLast, ranCommand, std::nullopt);
    co_return true;
}

QCoro::Task<bool> ChatViewModel::sendMessageWithAttachments(CancelToken token, QString text, QList<QUrl> fileURLs, bool researchMode,
                                                            bool editLast)
{
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        // Nothing went out: the composer keeps the text, and the user hears why.
        showSendError(backendNotReadyText());
        co_return false;
    }
    const QPointer<ChatViewModel> self(this);
    const std::optional<QString> threadID = co_await token.task(m_send->threadReadyForSend(token));
    if (!threadID)
        co_return false;

    // Files are streamed from disk by the request; the boundary is the UUID's upper-case form.
    auto body = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    body->setBoundary(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1());
    appendFormTextPart(*body, QStringLiteral("text"), text);
    if (researchMode)
        appendFormTextPart(*body, QStringLiteral("research_mode"), QStringLiteral("true"));
    if (editLast)
        appendFormTextPart(*body, QStringLiteral("edit_last"), QStringLiteral("true"));
    if (!threadID->isEmpty())
        appendFormTextPart(*body, QStringLiteral("thread_id"), *threadID);
    for (const QUrl& url : fileURLs) {
        const QString name = url.fileName();
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        auto* file = new QFile(path, body.get());
        if (!url.isLocalFile() || !info.isFile() || !file->open(QIODevice::ReadOnly)) {
            showSendError(QStringLiteral("Could not read ") + name + QStringLiteral("."));
            co_return false;
        }
        // The backend would refuse it after the whole upload; say so before sending anything.
        if (file->size() > ChatSend::kMaxUploadBytes) {
            showSendError(kTooLarge);
            co_return false;
        }
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"files\"; filename=\"" + escapedFormParameter(name) + "\"");
        part.setRawHeader("Content-Type", mimeTypeForFileURL(QUrl::fromLocalFile(path)).toUtf8());
        part.setBodyDevice(file);
        body->append(part);
    }

    const ChatSend::EarlyStreamMarks marksBefore = m_send->earlyStreamMarks();
    if (!editLast)
        m_send->expectSentUserMessage();
    QCoro::Task<ChatRequests::MultipartReply> request = ChatRequests::postMultipartRequest(token, *connection, body);
    const ChatRequests::MultipartReply reply = co_await token.task(std::move(request));
    if (!self)
        co_return false;
    if (!reply.reply.status || !reply.reply.isSuccess()) {
        if (!editLast)
            m_send->withdrawSentUserMessage();
        if (!reply.reply.status)
            showSendError(kAttachmentFailed);
        else
            showSendError(m_requests->sendFailureMessage(reply.reply.data.value_or(QByteArray()), *reply.reply.status, true, QString()));
        QCoro::Task<> probe = m_requests->probeBackendHealth(token);
        co_await token.task(std::move(probe));
        co_return false;
    }
    const ChatSend::UploadVerdict verdict = m_send->uploadVerdict(reply.response());
    if (!verdict.accepted) {
        if (!editLast)
            m_send->withdrawSentUserMessage();
        showSendError(verdict.errorText.value_or(kAttachmentFailed));
        co_return false;
    }
    m_send->settleAcceptedSend(marksBefore, editLast, false, verdict.errorText);
    co_return true;
}

ChatSend::UploadVerdict ChatSend::uploadVerdict(const std::optional<MultipartMessageResponse>& response)
{
    UploadVerdict verdict;
    if (!response) {
        verdict.accepted = true;
        return verdict;
    }
    const QStringList errors = response->fileErrors.value_or(QStringList());
    if (!errors.isEmpty())
        verdict.errorText = QStringLiteral("Some attachments failed: ") + errors.join(QStringLiteral("; "));
    if (response->queued.value_or(false)) {
        if (errors.isEmpty() && response->ok == std::optional(false)) {
            verdict.errorText = kAttachmentFailed;
            return verdict;
        }
        verdict.accepted = true;
        return verdict;
    }
    // Not queued: a plain {"ok": true} still means the backend took the message.
    if (errors.isEmpty() && response->ok == std::optional(true)) {
        verdict.accepted = true;
        return verdict;
    }
    if (!verdict.errorText)
        verdict.errorText = kAttachmentFailed;
    return verdict;
}

ChatSend::ChatSend(ChatViewModel& chat)
    : m_chat(chat)
{
}

ChatSend::~ChatSend() = default;

bool ChatViewModel::awaitingComposerClearAfterSend() const
{
    return m_send->awaitingComposerClearAfterSend();
}

// ---- Edit, regenerate, stop --------------------------------------------------------------

void ChatViewModel::regenerate()
{
    m_send->startRegenerate();
}

void ChatSend::startRegenerate()
{
    m_regenerateTask.start([this](CancelToken token) { return regenerateTask(token); });
}

QCoro::Task<> ChatSend::regenerateTask(CancelToken token)
{
    if (m_awaitingComposerClearAfterSend) {
        m_chat.showSendError(kWaitSendingBeforeRegenerate);
        co_return;
    }
    if (m_chat.isEditing()) {
        m_chat.setIsEditing(false);
        m_chat.setEditComposerText({});
        m_chat.setEditComposerReplaceTick(m_chat.editComposerReplaceTick() + 1);
        QCoro::Task<bool> cancelEdit = m_chat.requests()->postEditAction(token, QStringLiteral("cancel_edit_last"));
        co_await token.task(std::move(cancelEdit));
    }
    // The error on screen is remembered so a refusal is shown even over an older text; a 409
    // already showed the backend's own text (its revision moved).
    const quint64 revisionBefore = m_chat.sendErrorRevision();
    const std::optional<QJsonObject> body = threadBody(m_chat.currentThreadID());
    QCoro::Task<bool> request = m_chat.requests()->postThreadAction(token, QStringLiteral("regenerate"), body);
    const bool accepted = co_await token.task(std::move(request));
    if (accepted) {
        m_chat.clearInterruptedState();
        co_return;
    }
    if (m_chat.sendErrorRevision() == revisionBefore)
        m_chat.showSendError(kRegenerateRefused);
}

void ChatViewModel::beginEditLastMessage()
{
    m_send->startEdit(false);
}

void ChatSend::startEdit(bool cancel)
{
    if (cancel)
        m_editTask.start([this](CancelToken token) { return cancelEditLastMessageTask(token); });
    else
        m_editTask.start([this](CancelToken token) { return beginEditLastMessageTask(token); });
}

QCoro::Task<> ChatSend::beginEditLastMessageTask(CancelToken token)
{
    if (m_awaitingComposerClearAfterSend) {
        m_chat.showSendError(kWaitSendingBeforeEdit);
        co_return;
    }
    if (m_chat.sendButtonState() == QLatin1String("stop")) {
        m_chat.showSendError(kWaitReplyBeforeEdit);
        co_return;
    }
    if (!connectionNow(m_chat.backend()))
        co_return;
    const QString text = m_chat.lastUserMessageComposerText();
    if (text.trimmed().isEmpty() && !m_chat.lastUserMessageHasAttachments())
        co_return;
    QCoro::Task<bool> request = m_chat.requests()->postEditAction(token, QStringLiteral("edit_last"));
    const bool accepted = co_await token.task(std::move(request));
    if (!accepted) {
        m_chat.showSendError(kEditRefused);
        co_return;
    }
    m_chat.setEditComposerText(text);
    m_chat.setIsEditing(true);
    m_chat.setEditComposerReplaceTick(m_chat.editComposerReplaceTick() + 1);
}

void ChatViewModel::cancelEditLastMessage()
{
    if (!isEditing() || m_send->awaitingComposerClearAfterSend())
        return;
    m_send->startEdit(true);
}

QCoro::Task<> ChatSend::cancelEditLastMessageTask(CancelToken token)
{
    if (!m_chat.isEditing() || m_awaitingComposerClearAfterSend)
        co_return;
    // The composer leaves edit mode at once; the backend's answer does not matter.
    m_chat.setIsEditing(false);
    m_chat.setEditComposerText({});
    m_chat.setEditComposerReplaceTick(m_chat.editComposerReplaceTick() + 1);
    QCoro::Task<bool> request = m_chat.requests()->postEditAction(token, QStringLiteral("cancel_edit_last"));
    co_await token.task(std::move(request));
}

void ChatViewModel::stopGeneration()
{
    m_send->startStop();
}

void ChatSend::startStop()
{
    m_stopTask.start([this](CancelToken token) { return m_chat.stopGenerationTask(token); });
}

QCoro::Task<> ChatViewModel::stopGenerationTask(CancelToken token)
{
    const std::optional<QJsonObject> body = threadBody(m_currentThreadID);
    QCoro::Task<bool> request = m_requests->postThreadAction(token, QStringLiteral("trigger_stop"), body);
    co_await token.task(std::move(request));
}

void ChatViewModel::retryInterruptedReply()
{
    m_send->startRetry();
}

void ChatSend::startRetry()
{
    m_retryTask.start([this](CancelToken token) { return retryInterruptedReplyTask(token); });
}

QCoro::Task<> ChatSend::retryInterruptedReplyTask(CancelToken token)
{
    if (!m_chat.interruptedStripVisible())
        co_return;
    if (!m_chat.currentThreadID().isEmpty()) {
        QCoro::Task<> stop = m_chat.requests()->requestStop(token, m_chat.currentThreadID());
        co_await token.task(std::move(stop));
    }
    QCoro::Task<> again = regenerateTask(token);
    co_await token.task(std::move(again));
}

bool ChatViewModel::canRetryInterruptedReply(bool backendReady) const
{
    return backendReady && interruptedStripVisible() && userMessageCount(messages()) > 0;
}

void ChatViewModel::sendMessageAction(const QString& action, int messageIndex)
{
    m_send->startMessageAction(action, messageIndex);
}

void ChatSend::startMessageAction(const QString& action, int messageIndex)
{
    m_messageActionTask.start(
        [this, action, messageIndex](CancelToken token) { return sendMessageActionTask(token, action, messageIndex); });
}

QCoro::Task<> ChatSend::sendMessageActionTask(CancelToken token, QString action, int messageIndex)
{
    QJsonObject body{{QStringLiteral("action"), action}, {QStringLiteral("message_index"), messageIndex}};
    if (!m_chat.currentThreadID().isEmpty())
        body.insert(QStringLiteral("thread_id"), m_chat.currentThreadID());
    const std::optional<QJsonObject> payload = body;
    QCoro::Task<bool> request = m_chat.requests()->postThreadAction(token, QStringLiteral("message_action"), payload);
    co_await token.task(std::move(request));
}

bool ChatViewModel::isSendingAction() const
{
    return m_send->isSendingAction();
}

bool ChatSend::isSendingAction() const
{
    return m_regenerateTask.isRunning() || m_editTask.isRunning() || m_stopTask.isRunning() || m_retryTask.isRunning()
        || m_messageActionTask.isRunning();
}

bool ChatSend::isBackendNumbered(const ChatMessage& message)
{
    if (message.bubbleType != BubbleType::user && message.bubbleType != BubbleType::agent)
        return false;
    const QString trimmed = message.text.trimmed();
    if (!trimmed.isEmpty() && trimmed.toLower() != QLatin1String("init"))
        return true;
    return message.bubbleType == BubbleType::user && (!message.fileAttachments.isEmpty() || !message.imageURLs.isEmpty());
}

std::optional<int> ChatViewModel::backendMessageIndex(const QUuid& messageID) const
{
    int counted = 0;
    for (const ChatMessage& message : messages()) {
        const bool numbered = m_send->isBackendNumbered(message);
        if (message.id() == messageID)
            return numbered ? std::optional(counted) : std::nullopt;
        if (numbered)
            ++counted;
    }
    return std::nullopt;
}

// ---- Messages the sends in flight will add ----------------------------------------------

void ChatSend::expectSentUserMessage()
{
    m_sentUserMessageCount = std::max(m_sentUserMessageCount.value_or(0), userMessageCount(m_chat.messages())) + 1;
}

void ChatSend::withdrawSentUserMessage()
{
    if (!m_sentUserMessageCount)
        return;
    --*m_sentUserMessageCount;
    if (*m_sentUserMessageCount <= userMessageCount(m_chat.messages()))
        m_sentUserMessageCount.reset();
}

bool ChatSend::awaitsSentUserMessage() const
{
    return m_sentUserMessageCount && userMessageCount(m_chat.messages()) < *m_sentUserMessageCount;
}

QCoro::Task<std::optional<QString>> ChatSend::threadReadyForSend(CancelToken token)
{
    const QString threadID = m_chat.currentThreadID();
    if (!m_chat.eventStream()->isOpeningStreamFor(threadID))
        co_return threadID;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setInterval(0);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&m_chat, &ChatViewModel::connectionStateChanged, &wake, qOverload<>(&QTimer::start));
    QObject::connect(&m_chat, &ChatViewModel::isTransitioningChanged, &wake, qOverload<>(&QTimer::start));
    QObject::connect(&deadline, &QTimer::timeout, &wake, qOverload<>(&QTimer::start));
    deadline.start(kSendAwaitsStreamFor);
    const QPointer<ChatViewModel> self(&m_chat);
    while (self && m_chat.eventStream()->isOpeningStreamFor(threadID) && deadline.isActive())
        co_await token.signal(&wake, &QTimer::timeout);
    if (!self)
        co_return std::nullopt;
    co_return threadID;
}

// ---- Composer-clear handshake ------------------------------------------------------------

void ChatSend::beginAwaitingComposerClear(bool isEdit)
{
    m_chat.clearInterruptedState();
    m_awaitingComposerClearAfterSend = true;
    const int users = userMessageCount(m_chat.messages());
    if (isEdit) {
        m_composerClearExpectedUserMessageCount = users;
        m_pendingEditSendAck = true;
    } else {
        m_composerClearExpectedUserMessageCount = users + 1;
    }
}

void ChatSend::settleAcceptedSend(const EarlyStreamMarks& before, bool isEdit, bool acknowledgedByReply,
                                       const std::optional<QString>& notice)
{
    // A failure the stream reported before this reply is this turn's: it stays on screen.
    const bool failedMeanwhile = m_earlySendFailures != before.failures;
    if (notice)
        m_chat.showSendError(*notice);
    else if (!failedMeanwhile)
        m_chat.setSendError(std::nullopt);
    beginAwaitingComposerClear(isEdit);
    if (acknowledgedByReply || m_earlyComposerAcks != before.acks)
        acknowledgeComposerClear();
    else if (failedMeanwhile)
        m_chat.abandonComposerClear();
}

void ChatViewModel::abandonComposerClear()
{
    m_send->abandonComposerClear();
}

void ChatSend::abandonComposerClear()
{
    m_awaitingComposerClearAfterSend = false;
    m_composerClearExpectedUserMessageCount.reset();
    m_pendingEditSendAck = false;
}

void ChatSend::acknowledgeComposerClear()
{
    if (!m_awaitingComposerClearAfterSend) {
        ++m_earlyComposerAcks;
        return;
    }
    m_awaitingComposerClearAfterSend = false;
    m_composerClearExpectedUserMessageCount.reset();
    m_chat.setSendError(std::nullopt);
    finishPendingEditAck();
    m_chat.setComposerClearTick(m_chat.composerClearTick() + 1);
}

void ChatSend::acknowledgeComposerClearFromHistory()
{
    if (!m_awaitingComposerClearAfterSend || !m_composerClearExpectedUserMessageCount)
        return;
    if (userMessageCount(m_chat.messages()) >= *m_composerClearExpectedUserMessageCount)
        acknowledgeComposerClear();
}

void ChatSend::finishPendingEditAck()
{
    if (!m_pendingEditSendAck)
        return;
    m_pendingEditSendAck = false;
    m_chat.setEditComposerText({});
    m_chat.setIsEditing(false);
    m_chat.setEditComposerReplaceTick(m_chat.editComposerReplaceTick() + 1);
}

void ChatViewModel::clearInterruptedState()
{
    if (m_currentThreadID.isEmpty())
        return;
    m_history->settleInterruption(m_currentThreadID);
    m_history->updateInterruptedStripVisibility();
}

void ChatViewModel::dismissInterruptedReply()
{
    if (m_currentThreadID.isEmpty())
        return;
    const QString thread = m_currentThreadID;
    m_history->dismissInterruption(thread);
    m_history->updateInterruptedStripVisibility();
    m_requests->startInterruptDismiss(thread);
}

// ---- Knowledge digest --------------------------------------------------------------------

ChatViewModel::AttachmentDigestOutcome ChatSend::attachmentDigestOutcome(int status, const QByteArray& body, const QString& label,
                                                                              const std::optional<QString>& folderSlug)
{
    const QJsonObject object = jsonObjectOf(body).value_or(QJsonObject());
    const auto suggestsUpdate = [](const QString& text) {
        return text.contains(QLatin1String("already exists"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("update=true"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("refresh/update"), Qt::CaseInsensitive);
    };
    ChatViewModel::AttachmentDigestOutcome outcome;
    if (status < 200 || status > 299) {
        QString text;
        if (object.value(QStringLiteral("error")).isString())
            text = object.value(QStringLiteral("error")).toString();
        else if (object.value(QStringLiteral("message")).isString())
            text = object.value(QStringLiteral("message")).toString();
        if (!text.trimmed().isEmpty()) {
            outcome.message = text;
            outcome.suggestsUpdate = suggestsUpdate(text);
        } else {
            outcome.message = ChatRequests::sendFailureMessage(body, status, false, QString());
        }
        return outcome;
    }
    const QJsonValue ok = object.value(QStringLiteral("ok"));
    if (ok.isBool() && !ok.toBool()) {
        const QJsonValue error = object.value(QStringLiteral("error"));
        outcome.message = error.isString() ? error.toString() : QStringLiteral("Digest request failed.");
        outcome.suggestsUpdate = suggestsUpdate(outcome.message);
        return outcome;
    }
    outcome.ok = true;
    const QJsonValue slug = object.value(QStringLiteral("slug"));
    if (slug.isString())
        outcome.slug = slug.toString().trimmed();
    if (!folderSlug) {
        outcome.message = QStringLiteral("Digest started for “") + label + QStringLiteral("”. Track progress in Knowledge Library.");
    } else {
        const QString name = label.isEmpty() ? *folderSlug : label;
        outcome.message = QStringLiteral("Added to “") + name + QStringLiteral("”. Track progress in Knowledge Library.");
    }
    return outcome;
}

QCoro::Task<ChatViewModel::AttachmentDigestOutcome> ChatViewModel::digestAttachment(CancelToken token, QString attachmentID, QString label,
                                                                                     QString threadID, QString ingestProfile, bool update,
                                                                                     std::optional<QString> folderSlug)
{
    AttachmentDigestOutcome outcome;
    const std::optional<BackendConnection> connection = connectionNow(m_backend);
    if (!connection) {
        outcome.message = QStringLiteral("Backend not ready.");
        co_return outcome;
    }
    attachmentID = attachmentID.trimmed();
    label = label.trimmed();
    threadID = threadID.trimmed();
    ingestProfile = ingestProfile.trimmed();
    std::optional<QString> slug;
    if (folderSlug && !folderSlug->trimmed().isEmpty())
        slug = folderSlug->trimmed();
    if (threadID.isEmpty() || attachmentID.isEmpty()) {
        outcome.message = QStringLiteral("Attachment is required.");
        co_return outcome;
    }
    if (!slug && label.isEmpty()) {
        outcome.message = QStringLiteral("Folder name is required.");
        co_return outcome;
    }
    QJsonObject body{{QStringLiteral("attachment_id"), attachmentID}, {QStringLiteral("thread_id"), threadID}};
    if (slug) {
        body.insert(QStringLiteral("folder_slug"), *slug);
    } else {
        body.insert(QStringLiteral("label"), label);
        const bool repo = ingestProfile.toLower() == QLatin1String("repo");
        body.insert(QStringLiteral("ingest_profile"), QLatin1String(repo ? "repo" : "docs"));
        if (update)
            body.insert(QStringLiteral("update"), true);
    }

    std::optional<BackendRequest> request = ChatBackendRequests::knowledgeDigest().toLoopbackRequest(*connection);
    if (!request) {
        outcome.message = QStringLiteral("Backend not ready.");
        co_return outcome;
    }
    request->timeout = std::chrono::milliseconds(25000);
    request->jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, *request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        outcome.message = QStringLiteral("Failed to start Knowledge digest.");
        co_return outcome;
    }
    outcome = m_send->attachmentDigestOutcome(*reply.status, reply.data.value_or(QByteArray()), label, slug);
    co_return outcome;
}

// ---- Tool calls and web unlock -----------------------------------------------------------

QString ChatSend::composerTextForEdit(const ChatMessage& message)
{
    const QString trimmed = message.text.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    QStringList entries;
    for (const ChatFileAttachment& file : message.fileAttachments)
        entries.append(file.filename);
    if (!message.imageURLs.isEmpty())
        entries.append(QStringLiteral("[Image]"));
    if (entries.isEmpty())
        return {};
    if (entries.size() == 1)
        return entries.first();
    return entries.first() + QStringLiteral(" + ") + QString::number(entries.size() - 1) + QStringLiteral(" more");
}
