#include "activity/InboxService.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "platform/Log.h"
#include "text/GraphemeText.h"

#include <QJsonDocument>
#include <QJsonObject>

KAVO_LOGGING_CATEGORY(lcInboxService, "InboxService")

InboxService::InboxService(QPointer<QNetworkAccessManager> session)
    : m_session(std::move(session))
{
}

QUrl InboxService::engageURL(const QUrl& baseURL, const ProactiveInboxItem& item)
{
    if (item.itemType == QLatin1String("capture"))
        return appendingPathSegment(appendingPathSegment(appendingPathSegment(baseURL, QStringLiteral("captures")),
                                                         pathIDOrInvalid(item.id)),
                                    QStringLiteral("engage"));
    if (item.itemType == QLatin1String("action_card"))
        return appendingPathSegment(appendingPathSegment(appendingPathSegment(baseURL, QStringLiteral("action_cards")),
                                                         pathIDOrInvalid(item.id)),
                                    QStringLiteral("engage"));
    return appendingPathSegments(baseURL, QStringLiteral("proactive/engage"));
}

QCoro::Task<InboxService::EngageReply> InboxService::engage(CancelToken token, BackendConnection connection,
                                                            ProactiveInboxItem item) const
{
    BackendRequest request = makeBackendRequest(connection, engageURL(connection.baseURL, item), "POST");
    if (item.itemType == QLatin1String("proactive")) {
        QJsonObject body;
        body.insert(QStringLiteral("item_id"), item.id);
        request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, m_session, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    EngageReply answer;
    answer.status = reply.status;
    answer.body = reply.data;
    if (!answer.status && reply.sent && !reply.error)
        answer.status = 0;
    if (!answer.status)
        qCCritical(lcInboxService).noquote() << "Engage error:" << Log::privateValue(reply.error.value_or(QString()));
    co_return answer;
}

QString InboxService::quickCaptureNote(const QString& text)
{
    return GraphemeText::left(text, quickCaptureMaxCharacters);
}

QCoro::Task<bool> InboxService::postQuickCapture(CancelToken token, BackendConnection connection, QString note) const
{
    QJsonObject metadata;
    metadata.insert(QStringLiteral("surface"), QStringLiteral("app_intent"));
    QJsonObject payload;
    payload.insert(QStringLiteral("text"), note);
    payload.insert(QStringLiteral("source"), QStringLiteral("shortcuts"));
    payload.insert(QStringLiteral("metadata"), metadata);
    BackendRequest request =
        makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("captures")), "POST");
    request.jsonBody = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, m_session, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.isSuccess())
        co_return true;
    qCCritical(lcInboxService).noquote() << "Quick capture not saved:" << Log::privateValue(backendFailureText(reply));
    co_return false;
}
