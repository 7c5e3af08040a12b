#include "chat/engine/ChatRequests.h"

#include "chat/engine/ChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendURL.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatWelcome.h"
#include "chat/engine/CutOffReplyHandOver.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

const QString kThreadBusyRegenerate = QStringLiteral("Wait for the current reply to finish before regenerating.");
const QString kThreadBusySend = QStringLiteral("Wait for the current reply to finish before sending again.");

QString busyText(const QString& action)
{
    if (action == QLatin1String("regenerate"))
        return kThreadBusyRegenerate;
    return kThreadBusySend;
}

} // namespace

ChatRequests::ChatRequests(ChatViewModel& chat)
    : m_chat(chat)
{
}

ChatRequests::~ChatRequests() = default;

void ChatRequests::startInterruptStop(const QString& threadID)
{
    m_interruptStopTask.start([this, threadID](CancelToken token) { return requestStop(token, threadID); });
}

void ChatRequests::startInterruptDismiss(const QString& threadID)
{
    if (threadID.isEmpty() || !baseURLOf(m_chat.backend()))
        return;
    if (!m_pendingDismissals.contains(threadID))
        m_pendingDismissals.append(threadID);
    // One run sends them in turn: starting another would cancel a dismissal not yet sent.
    if (m_interruptDismissTask.isRunning())
        return;
    m_interruptDismissTask.start([this](CancelToken token) -> QCoro::Task<> {
        while (!m_pendingDismissals.isEmpty()) {
            const std::optional<QJsonObject> body = QJsonObject{{QStringLiteral("thread_id"), m_pendingDismissals.takeFirst()}};
            co_await token.task(postThreadAction(token, QStringLiteral("chat/dismiss_interrupted"), body));
        }
    });
}

QCoro::Task<std::optional<bool>> ChatRequests::postUnstoredReply(CancelToken token, QJsonObject body)
{
    const std::optional<BackendConnection> connection = connectionNow(m_chat.backend());
    if (!connection)
        co_return std::nullopt;
    QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const std::optional<bool> settled =
        co_await token.task(CutOffReplyHandOver::post(token, session, *connection, std::move(body)));
    co_return settled;
}

std::optional<MultipartMessageResponse> MultipartMessageResponse::decode(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    MultipartMessageResponse response;
    for (const auto& [key, target] : {std::pair{QStringLiteral("ok"), &response.ok}, std::pair{QStringLiteral("queued"), &response.queued}}) {
        const QJsonValue value = object->value(key);
        if (value.isUndefined())
            continue;
        if (!value.isBool())
            return std::nullopt;
        *target = value.toBool();
    }
    const QJsonValue errors = object->value(QStringLiteral("file_errors"));
    if (!errors.isUndefined()) {
        if (!errors.isArray())
            return std::nullopt;
        QStringList texts;
        for (const QJsonValue& entry : errors.toArray()) {
            if (!entry.isString())
                return std::nullopt;
            texts.append(entry.toString());
        }
        response.fileErrors = texts;
    }
    return response;
}

QString ChatRequests::sendFailureMessage(const QByteArray& body, int status, bool hasFiles, const QString& action)
{
    if (const std::optional<QJsonObject> object = jsonObjectOf(body)) {
        const QJsonValue message = object->value(QStringLiteral("message"));
        if (message.isString() && !message.toString().trimmed().isEmpty())
            return message.toString();
        const QJsonValue error = object->value(QStringLiteral("error"));
        // A full disk: the backend's own words say what is wrong and what to do.
        if (status == 507 && error.isString() && !error.toString().trimmed().isEmpty())
            return error.toString();
        if (error.isString() && error.toString() == QLatin1String("thread_busy"))
            return busyText(action);
        if (error.isString() && error.toString() == QLatin1String("edit_expired"))
            return QStringLiteral("Edit session expired. Choose Edit again and resend.");
    }
    if (status == 413)
        return QStringLiteral("File too large (max 500 MB).");
    if (status != 409)
        return hasFiles ? QStringLiteral("Failed to send attachment.") : QStringLiteral("Failed to send message.");
    return busyText(action);
}

bool ChatRequests::sendReplyHasCommand(const QByteArray& reply)
{
    const std::optional<QJsonObject> object = jsonObjectOf(reply);
    if (!object)
        return false;
    const QJsonValue command = object->value(QStringLiteral("command"));
    return command.isString() && !command.toString().trimmed().isEmpty();
}

void ChatViewModel::showSendError(const QString& text)
{
    setSendError(text);
    setSendErrorRevision(sendErrorRevision() + 1);
    if (text.contains(QLatin1String("edit session expired"), Qt::CaseInsensitive)) {
        m_send->dropPendingEditAck();
        setEditComposerText({});
        setIsEditing(false);
        setEditComposerReplaceTick(editComposerReplaceTick() + 1);
    }
}

QCoro::Task<bool> ChatRequests::postThreadAction(CancelToken token, QString path, std::optional<QJsonObject> body)
{
    const std::optional<BackendConnection> connection = connectionNow(m_chat.backend());
    if (!connection)
        co_return false;
    ChatBackendRequest chatRequest;
    chatRequest.method = "POST";
    chatRequest.path = path;
    chatRequest.timeout = ChatBackendRequests::kShortRequestTimeout;
    std::optional<BackendRequest> request = chatRequest.toLoopbackRequest(*connection);
    if (!request)
        co_return false;
    if (body)
        request->jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendReply reply = co_await sendBackendRequest(token, session, *request);
    if (!reply.status) {
        if (reply.error)
            qCCritical(lcChatViewModel, "%s failed: %s", qUtf8Printable(path), qUtf8Printable(*reply.error));
        else
            qCCritical(lcChatViewModel, "%s: invalid response type", qUtf8Printable(path));
        co_return false;
    }
    const int status = *reply.status;
    const QByteArray data = reply.data.value_or(QByteArray());
    if (status < 200 || status > 299) {
        const QString excerpt = QString::fromUtf8(data).left(200);
        qCCritical(lcChatViewModel, "%s HTTP %ld: %s", qUtf8Printable(path), long(status), qUtf8Printable(Log::privateValue(excerpt)));
        if (status == 409)
            m_chat.showSendError(sendFailureMessage(data, 409, false, path));
        co_return false;
    }
    const std::optional<QJsonObject> object = jsonObjectOf(data);
    if (object && object->value(QStringLiteral("ok")).isBool())
        co_return object->value(QStringLiteral("ok")).toBool();
    co_return true;
}

QCoro::Task<BackendReply> ChatRequests::postSendRequest(CancelToken token, BackendConnection connection, QByteArray body)
{
    connection.baseURL = loopbackNormalizedURL(connection.baseURL);
    std::optional<BackendRequest> request = ChatBackendRequests::send().toLoopbackRequest(connection);
    if (!request) {
        BackendReply nothing;
        co_return nothing;
    }
    request->jsonBody = body;
    QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    BackendReply reply = co_await sendBackendRequest(token, session, *request);
    co_return reply;
}

void ChatRequests::fetchContextUsage(const QString& threadID)
{
    if (threadID.isEmpty())
        return;
    m_contextUsageTask.start([this, threadID](CancelToken token) -> QCoro::Task<> {
        const std::optional<BackendConnection> connection = connectionNow(m_chat.backend());
        if (!connection)
            co_return;
        const ChatBackendRequest chatRequest = ChatBackendRequests::contextUsage(threadID);
        const std::optional<BackendRequest> request = chatRequest.toLoopbackRequest(*connection);
        if (!request)
            co_return;
        QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
        const BackendReply reply = co_await sendBackendRequest(token, session, *request);
        // A restarted read cancels this one, so a superseded reply never gets here.
        if (!reply.status) {
            qCCritical(lcChatViewModel, "fetchContextUsage error: %s",
                       qUtf8Printable(Log::privateValue(reply.error.value_or(QStringLiteral("no reply")))));
            co_return;
        }
        // An error reply is not usage data, even when its body is a JSON object.
        if (!reply.isSuccess()) {
            qCCritical(lcChatViewModel, "fetchContextUsage HTTP %d", *reply.status);
            co_return;
        }
        const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
        if (!object) {
            QJsonParseError error{};
            QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &error);
            if (error.error != QJsonParseError::NoError)
                qCCritical(lcChatViewModel, "fetchContextUsage error: %s", qUtf8Printable(Log::privateValue(error.errorString())));
            co_return;
        }
        setContextUsage(ContextUsage::fromJson(*object));
    });
}

void ChatViewModel::runDeferredWelcomeIfIdle()
{
    m_welcome->runDeferredWelcomeIfIdle();
}

QCoro::Task<ChatRequests::MultipartReply> ChatRequests::postMultipartRequest(CancelToken token, BackendConnection connection,
                                                                               std::shared_ptr<QHttpMultiPart> body)
{
    MultipartReply result;
    connection.baseURL = loopbackNormalizedURL(connection.baseURL);
    std::optional<BackendRequest> request = ChatBackendRequests::message().toLoopbackRequest(connection);
    if (!request || !body)
        co_return result;
    request->multipartBody = body;
    QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, *request);
    result.reply = co_await token.task(std::move(sending));
    co_return result;
}

std::optional<MultipartMessageResponse> ChatRequests::MultipartReply::response() const
{
    if (!reply.data)
        return std::nullopt;
    return MultipartMessageResponse::decode(*reply.data);
}

QCoro::Task<> ChatRequests::probeBackendHealth(CancelToken token)
{
    const BackendEndpointRef endpoint = m_chat.backend();
    const std::optional<QUrl> baseURL = baseURLOf(endpoint);
    if (!endpoint || !baseURL)
        co_return;
    const std::optional<QUrl> url = ChatBackendRequests::health().url(loopbackNormalizedURL(*baseURL));
    if (!url)
        co_return;
    BackendConnection connection;
    connection.backend = endpoint;
    connection.baseURL = *baseURL;
    BackendRequest request = makeBackendRequest(connection, *url);
    request.timeout = ChatBackendRequests::kDefaultTimeout;
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.isSuccess())
        m_chat.setSendError(backendUnavailableText());
}

QCoro::Task<> ChatRequests::selectThreadOnBackend(CancelToken token, QString threadID)
{
    if (threadID.isEmpty())
        co_return;
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}};
    const std::optional<QJsonObject> payload = body;
    co_await token.task(postThreadAction(token, QStringLiteral("set_thread"), payload));
}

QCoro::Task<bool> ChatRequests::postEditAction(CancelToken token, QString action)
{
    QJsonObject body{{QStringLiteral("action"), action}};
    if (!m_chat.currentThreadID().isEmpty())
        body.insert(QStringLiteral("thread_id"), m_chat.currentThreadID());
    const std::optional<QJsonObject> payload = body;
    const bool accepted = co_await token.task(postThreadAction(token, QStringLiteral("message_action"), payload));
    co_return accepted;
}

QCoro::Task<> ChatRequests::requestStop(CancelToken token, QString threadID)
{
    if (threadID.isEmpty() || !baseURLOf(m_chat.backend()))
        co_return;
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}};
    const std::optional<QJsonObject> payload = body;
    co_await token.task(postThreadAction(token, QStringLiteral("trigger_stop"), payload));
}

void ChatRequests::setContextUsage(const std::optional<ContextUsage>& value)
{
    if (m_contextUsage == value)
        return;
    m_contextUsage = value;
    emit m_chat.contextUsageChanged();
}
