#include "window/ConversationService.h"

#include "app/BackendURL.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

KAVO_LOGGING_CATEGORY(lcConversationService, "ConversationService")

namespace {

// A path with a thread or folder id in it: a rejected id travels as "_invalid_id_".
QString conversationServicePath(const QString& prefix, const QString& id, const QString& suffix = {})
{
    QString path = prefix + pathIDOrInvalid(id);
    if (!suffix.isEmpty())
        path += QLatin1Char('/') + suffix;
    return path;
}

ConversationServiceError conversationServiceOwnError(int code, const QString& message)
{
    return {QString::fromLatin1(ConversationService::kErrorDomain), code, message};
}

ConversationServiceError conversationTransportError(const BackendReply& reply)
{
    qCDebug(lcConversationService) << "exchange failed:" << Log::privateValue(reply.error.value_or(QString()));
    return {QString::fromLatin1(ConversationService::kNetworkErrorDomain), 0, backendFailureText(reply)};
}

ConversationServiceError conversationDecodingError()
{
    return {QString::fromLatin1(ConversationService::kDecodingErrorDomain), 0,
            QStringLiteral("The backend's reply could not be read.")};
}

// No HTTP exchange took place (not sent, refused, timed out).
bool conversationReplyFailed(const BackendReply& reply)
{
    return !reply.status.has_value();
}

// The backend's own "error" text, when the body is an object that carries one.
std::optional<QString> conversationBackendErrorText(const BackendReply& reply)
{
    return optionalStringMember(reply.jsonObject(), QStringLiteral("error"));
}

// Status with message: a non-2xx reply is an error with the status as code and the backend's
// text, else the fixed message.
ConversationServiceFailure conversationStatusFailure(const BackendReply& reply, const QString& fixedMessage)
{
    if (conversationReplyFailed(reply))
        return conversationTransportError(reply);
    if (reply.isSuccess())
        return std::nullopt;
    return conversationServiceOwnError(*reply.status, conversationBackendErrorText(reply).value_or(fixedMessage));
}

// A list reply: an error for a failed exchange or a body that is not a list of the record.
// A non-2xx reply with an error text keeps the backend's text.
template<typename Record>
ConversationServiceResult<QList<Record>> conversationListResult(const BackendReply& reply)
{
    ConversationServiceResult<QList<Record>> result;
    if (conversationReplyFailed(reply)) {
        result.error = conversationTransportError(reply);
        return result;
    }
    if (const std::optional<QJsonValue> body = reply.json(); body && body->isArray())
        result.value = Record::listFromJson(body->toArray());
    if (!result.value) {
        const std::optional<QString> text = reply.isSuccess() ? std::nullopt : conversationBackendErrorText(reply);
        result.error = text ? conversationServiceOwnError(*reply.status, *text) : conversationDecodingError();
    }
    return result;
}

template<typename Record>
ConversationServiceResult<Record> conversationRecordResult(const BackendReply& reply)
{
    ConversationServiceResult<Record> result;
    if (conversationReplyFailed(reply)) {
        result.error = conversationTransportError(reply);
        return result;
    }
    if (const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray())))
        result.value = Record::fromJson(*object);
    if (!result.value)
        result.error = conversationDecodingError();
    return result;
}

} // namespace

ConversationService::ConversationService(QPointer<QNetworkAccessManager> session) : m_session(std::move(session)) {}

QCoro::Task<BackendReply> ConversationService::send(CancelToken token, QPointer<QNetworkAccessManager> session,
                                                    BackendConnection connection, QString path, QByteArray method,
                                                    std::optional<QJsonObject> body)
{
    const std::optional<QUrl> url = backendURL(path, connection.baseURL);
    if (!url)
        co_return BackendReply{};
    BackendRequest request = makeBackendRequest(connection, *url, method);
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    co_return co_await token.task(sendBackendRequest(token, session, request));
}

template<typename Record>
QCoro::Task<ConversationServiceResult<QList<Record>>> ConversationService::fetchRecords(
    CancelToken token, QPointer<QNetworkAccessManager> session, BackendConnection connection, QString path)
{
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "GET", std::nullopt));
    co_return conversationListResult<Record>(reply);
}

QCoro::Task<ConversationServiceResult<Conversation>> ConversationService::createConversation(
    CancelToken token, BackendConnection connection) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const BackendReply reply = co_await token.task(
        send(token, session, connection, QStringLiteral("conversations/new"), "POST", std::nullopt));
    co_return conversationRecordResult<Conversation>(reply);
}

QCoro::Task<ConversationServiceResult<QList<Conversation>>> ConversationService::fetchTrashedConversations(
    CancelToken token, BackendConnection connection) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    co_return co_await token.task(
        fetchRecords<Conversation>(token, session, connection, QStringLiteral("conversations/trashed")));
}

QCoro::Task<ConversationServiceResult<QList<ConversationFolder>>> ConversationService::fetchFolders(
    CancelToken token, BackendConnection connection) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    co_return co_await token.task(
        fetchRecords<ConversationFolder>(token, session, connection, QStringLiteral("conversations/folders")));
}

QCoro::Task<ConversationServiceResult<QList<ConversationBranch>>> ConversationService::fetchBranches(
    CancelToken token, BackendConnection connection, QString threadID) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path =
        conversationServicePath(QStringLiteral("conversations/"), threadID, QStringLiteral("branches"));
    co_return co_await token.task(fetchRecords<ConversationBranch>(token, session, connection, path));
}

QCoro::Task<ConversationServiceResult<Conversation>> ConversationService::createBranch(
    CancelToken token, BackendConnection connection, QString parentThreadID, qint64 messageIndex) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    // The parent id travels in the body, untested.
    const QJsonObject body{{QStringLiteral("parent_thread_id"), parentThreadID},
                           {QStringLiteral("branch_at_message_index"), messageIndex}};
    const BackendReply reply = co_await token.task(
        send(token, session, connection, QStringLiteral("conversations/branch"), "POST", body));
    ConversationServiceResult<Conversation> result;
    if (conversationReplyFailed(reply)) {
        result.error = conversationTransportError(reply);
        co_return result;
    }
    // An error text wins over the status.
    if (const std::optional<QString> text = conversationBackendErrorText(reply)) {
        result.error = conversationServiceOwnError(1, *text);
        co_return result;
    }
    co_return conversationRecordResult<Conversation>(reply);
}

QCoro::Task<std::optional<QString>> ConversationService::fetchParentThreadID(CancelToken token,
                                                                             BackendConnection connection,
                                                                             QString threadID) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path = conversationServicePath(QStringLiteral("conversations/"), threadID, QStringLiteral("parent"));
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "GET", std::nullopt));
    if (conversationReplyFailed(reply)) {
        qCWarning(lcConversationService) << "fetchParentThreadID failed:" << backendFailureText(reply);
        co_return std::nullopt;
    }
    if (!reply.isSuccess())
        co_return std::nullopt;
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    std::optional<Payload> payload;
    if (object)
        payload = Payload::fromJson(*object);
    if (!payload) {
        qCWarning(lcConversationService) << "fetchParentThreadID failed:" << conversationDecodingError().message;
        co_return std::nullopt;
    }
    if (!payload->parentThreadId)
        co_return std::nullopt;
    const QString parent = payload->parentThreadId->trimmed();
    if (parent.isEmpty())
        co_return std::nullopt;
    co_return parent;
}

QCoro::Task<bool> ConversationService::setCurrentThread(CancelToken token, BackendConnection connection,
                                                        QString threadID) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}};
    const BackendReply reply =
        co_await token.task(send(token, session, connection, QStringLiteral("set_thread"), "POST", body));
    if (conversationReplyFailed(reply) && reply.sent) {
        qCWarning(lcConversationService) << "setCurrentThread failed:" << backendFailureText(reply);
        co_return false;
    }
    if (!reply.isSuccess()) {
        qCWarning(lcConversationService).noquote()
            << QStringLiteral("setCurrentThread HTTP %1 for %2").arg(reply.status.value_or(0)).arg(Log::privateValue(threadID));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ConversationService::renameConversation(CancelToken token, BackendConnection connection,
                                                          QString threadID, QString title) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path = conversationServicePath(QStringLiteral("conversations/"), threadID, QStringLiteral("rename"));
    const QJsonObject body{{QStringLiteral("title"), title}};
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "POST", body));
    co_return reply.isSuccess();
}

QCoro::Task<ConversationServiceFailure> ConversationService::organizeConversation(
    CancelToken token, BackendConnection connection, QString threadID, std::optional<QString> folderID,
    std::optional<bool> pinned, std::optional<bool> archived) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path =
        conversationServicePath(QStringLiteral("conversations/"), threadID, QStringLiteral("organize"));
    // Only what changes goes out.
    QJsonObject body;
    if (folderID)
        body.insert(QStringLiteral("folder_id"), *folderID);
    if (pinned)
        body.insert(QStringLiteral("pinned"), *pinned);
    if (archived)
        body.insert(QStringLiteral("archived"), *archived);
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "PATCH", body));
    co_return conversationStatusFailure(reply, QStringLiteral("Failed to organize conversation"));
}

QCoro::Task<bool> ConversationService::reorderConversations(CancelToken token, BackendConnection connection,
                                                            QStringList threadIDs) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QJsonObject body{{QStringLiteral("thread_ids"), QJsonArray::fromStringList(threadIDs)}};
    const BackendReply reply =
        co_await token.task(send(token, session, connection, QStringLiteral("conversations/reorder"), "POST", body));
    co_return reply.isSuccess();
}

QCoro::Task<bool> ConversationService::moveToTrash(CancelToken token, BackendConnection connection,
                                                   QString threadID) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path = conversationServicePath(QStringLiteral("conversations/"), threadID, QStringLiteral("trash"));
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "POST", std::nullopt));
    if (conversationReplyFailed(reply))
        qCWarning(lcConversationService).noquote()
            << QStringLiteral("moveToTrash thread=%1 error=%2").arg(threadID.left(8), backendFailureText(reply));
    else
        qCDebug(lcConversationService).noquote()
            << QStringLiteral("moveToTrash thread=%1 status=%2").arg(threadID.left(8)).arg(*reply.status);
    co_return reply.isSuccess();
}

QCoro::Task<bool> ConversationService::restoreConversation(CancelToken token, BackendConnection connection,
                                                           QString threadID) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path =
        conversationServicePath(QStringLiteral("conversations/"), threadID, QStringLiteral("restore"));
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "POST", std::nullopt));
    co_return reply.isSuccess();
}

QCoro::Task<bool> ConversationService::deleteConversation(CancelToken token, BackendConnection connection,
                                                          QString threadID) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path = conversationServicePath(QStringLiteral("conversations/"), threadID);
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "DELETE", std::nullopt));
    if (conversationReplyFailed(reply))
        qCWarning(lcConversationService).noquote()
            << QStringLiteral("deleteConversation thread=%1 error=%2").arg(threadID.left(8), backendFailureText(reply));
    else
        qCDebug(lcConversationService).noquote()
            << QStringLiteral("deleteConversation thread=%1 status=%2").arg(threadID.left(8)).arg(*reply.status);
    co_return reply.isSuccess();
}

QCoro::Task<bool> ConversationService::emptyTrash(CancelToken token, BackendConnection connection) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const BackendReply reply = co_await token.task(
        send(token, session, connection, QStringLiteral("conversations/trash"), "DELETE", std::nullopt));
    co_return reply.isSuccess();
}

QCoro::Task<ConversationServiceResult<ConversationFolder>> ConversationService::createFolder(
    CancelToken token, BackendConnection connection, QString name) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QJsonObject body{{QStringLiteral("name"), name}};
    const BackendReply reply =
        co_await token.task(send(token, session, connection, QStringLiteral("conversations/folders"), "POST", body));
    ConversationServiceResult<ConversationFolder> result;
    if (const ConversationServiceFailure failure =
            conversationStatusFailure(reply, QStringLiteral("Failed to create folder"))) {
        result.error = *failure;
        co_return result;
    }
    co_return conversationRecordResult<ConversationFolder>(reply);
}

QCoro::Task<ConversationServiceResult<ConversationFolder>> ConversationService::renameFolder(
    CancelToken token, BackendConnection connection, QString folderID, QString name) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path = conversationServicePath(QStringLiteral("conversations/folders/"), folderID);
    const QJsonObject body{{QStringLiteral("name"), name}};
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "PATCH", body));
    ConversationServiceResult<ConversationFolder> result;
    if (const ConversationServiceFailure failure =
            conversationStatusFailure(reply, QStringLiteral("Failed to rename folder"))) {
        result.error = *failure;
        co_return result;
    }
    co_return conversationRecordResult<ConversationFolder>(reply);
}

QCoro::Task<ConversationServiceFailure> ConversationService::deleteFolder(CancelToken token,
                                                                          BackendConnection connection,
                                                                          QString folderID) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QString path = conversationServicePath(QStringLiteral("conversations/folders/"), folderID);
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "DELETE", std::nullopt));
    co_return conversationStatusFailure(reply, QStringLiteral("Failed to delete folder"));
}

QCoro::Task<ConversationServiceFailure> ConversationService::reorderFolders(CancelToken token,
                                                                            BackendConnection connection,
                                                                            QStringList folderIDs) const
{
    const QPointer<QNetworkAccessManager> session = m_session;
    const QJsonObject body{{QStringLiteral("folder_ids"), QJsonArray::fromStringList(folderIDs)}};
    const BackendReply reply = co_await token.task(
        send(token, session, connection, QStringLiteral("conversations/folders/reorder"), "POST", body));
    co_return conversationStatusFailure(reply, QStringLiteral("Failed to reorder folders"));
}

QCoro::Task<std::optional<ConversationMarkdownExport>> ConversationService::exportMarkdown(
    CancelToken token, BackendConnection connection, QString threadID)
{
    if (threadID.isEmpty())
        co_return std::nullopt;
    const QString path = conversationServicePath(QStringLiteral("conversations/"), threadID, QStringLiteral("export"));
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendReply reply = co_await token.task(send(token, session, connection, path, "GET", std::nullopt));
    // An error page is no document.
    if (!reply.isSuccess() || !reply.data)
        co_return std::nullopt;
    co_return markdownFromExport(*reply.data);
}

std::optional<ConversationMarkdownExport> ConversationService::markdownFromExport(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    const QJsonValue titleValue = object->value(QStringLiteral("title"));
    const QString title = titleValue.isString() ? titleValue.toString() : QStringLiteral("Conversation");

    // The messages count only when every element is an object.
    QJsonArray messages;
    const QJsonValue messagesValue = object->value(QStringLiteral("messages"));
    if (messagesValue.isArray()) {
        messages = messagesValue.toArray();
        for (const QJsonValue& message : std::as_const(messages)) {
            if (!message.isObject()) {
                messages = {};
                break;
            }
        }
    }

    QString document = QStringLiteral("# ") + title + QStringLiteral("\n\n");
    for (const QJsonValue& value : std::as_const(messages)) {
        const QJsonObject message = value.toObject();
        const QJsonValue role = message.value(QStringLiteral("role"));
        const QJsonValue content = message.value(QStringLiteral("content"));
        const bool fromUser = role.isString() && role.toString() == QLatin1String("user");
        document += fromUser ? QStringLiteral("## User") : QStringLiteral("## Assistant");
        document += QStringLiteral("\n\n");
        document += content.isString() ? content.toString() : QString();
        document += QStringLiteral("\n\n");
    }
    return ConversationMarkdownExport{title, document};
}

QString ConversationService::Payload::key(CodingKeys codingKey)
{
    switch (codingKey) {
    case CodingKeys::parentThreadId: return QStringLiteral("parent_thread_id");
    }
    return {};
}

std::optional<ConversationService::Payload::CodingKeys> ConversationService::Payload::codingKey(QStringView text)
{
    if (text == key(CodingKeys::parentThreadId))
        return CodingKeys::parentThreadId;
    return std::nullopt;
}

std::optional<ConversationService::Payload> ConversationService::Payload::fromJson(const QJsonObject& object)
{
    Payload payload;
    if (!readOptionalStringMember(object, key(CodingKeys::parentThreadId), payload.parentThreadId))
        return std::nullopt;
    return payload;
}
