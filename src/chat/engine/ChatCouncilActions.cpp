#include "chat/engine/ChatCouncilActions.h"

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "chat/engine/ChatBackendRequests.h"
#include "platform/JsonMembers.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QPointer>

ChatCouncilActions::CouncilActionResult ChatCouncilActions::councilActionResult(CouncilAction action, std::optional<int> status, const QByteArray& body)
{
    CouncilActionResult result;
    if (!status) {
        switch (action) {
        case CouncilAction::approve: result.message = QStringLiteral("Could not approve council."); break;
        case CouncilAction::dismiss: result.message = QStringLiteral("Could not skip council."); break;
        case CouncilAction::stop: result.message = QStringLiteral("Could not stop council."); break;
        }
        return result;
    }
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (*status >= 200 && *status <= 299 && object && object->value(QStringLiteral("ok")) == QJsonValue(true)) {
        result.success = true;
        return result;
    }
    QString error;
    if (object && object->value(QStringLiteral("error")).isString())
        error = object->value(QStringLiteral("error")).toString();
    const QString code = QString::number(*status);
    switch (action) {
    case CouncilAction::approve:
        if (*status == 409 && error == QLatin1String("agent_busy"))
            result.message = QStringLiteral("Wait for the current reply to finish, then click Approve again.");
        else if (!error.isEmpty())
            result.message = error;
        else if (*status == 409)
            result.message = QStringLiteral("Council could not be approved right now.");
        else
            result.message = QStringLiteral("Could not approve council (HTTP ") + code + QStringLiteral(").");
        break;
    case CouncilAction::dismiss:
        result.message = error.isEmpty() ? QStringLiteral("Could not skip council (HTTP ") + code + QStringLiteral(").") : error;
        break;
    case CouncilAction::stop:
        if (error == QLatin1String("no_active_council"))
            result.message = QStringLiteral("No council is running for this conversation.");
        else if (!error.isEmpty())
            result.message = error;
        else
            result.message = QStringLiteral("Could not stop council (HTTP ") + code + QStringLiteral(").");
        break;
    }
    return result;
}

QCoro::Task<ChatCouncilActions::CouncilActionResult> ChatCouncilActions::postCouncilAction(CancelToken token, CouncilAction action, QUrl baseURL,
                                                                                 QString accessToken, QJsonObject body)
{
    ChatBackendRequest chatRequest = ChatBackendRequests::councilStop();
    if (action == CouncilAction::approve)
        chatRequest = ChatBackendRequests::councilApproveOffer();
    else if (action == CouncilAction::dismiss)
        chatRequest = ChatBackendRequests::councilDismissOffer();
    CouncilActionResult unavailable;
    unavailable.message = QStringLiteral("Backend URL unavailable.");
    if (!baseURL.isValid() || baseURL.isEmpty())
        co_return unavailable;
    const QUrl base = loopbackNormalizedURL(baseURL);
    const std::optional<QUrl> url = chatRequest.url(base);
    if (!url)
        co_return unavailable;
    // The token goes only to the backend's own origin (the base URL the caller gave).
    BackendRequest request;
    request.method = "POST";
    request.url = *url;
    request.origin = base;
    request.authToken = accessToken;
    request.timeout = ChatBackendRequests::kDefaultTimeout;
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, session, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    CouncilActionResult result = councilActionResult(action, reply.status, reply.data.value_or(QByteArray()));
    co_return result;
}

QCoro::Task<ChatCouncilActions::CouncilActionResult> ChatCouncilActions::approveCouncilOffer(CancelToken token, QUrl baseURL, QString accessToken,
                                                                                   QString threadID, QString offerID)
{
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}, {QStringLiteral("offer_id"), offerID}};
    QCoro::Task<CouncilActionResult> request = postCouncilAction(token, CouncilAction::approve, baseURL, accessToken, body);
    CouncilActionResult result = co_await token.task(std::move(request));
    co_return result;
}

QCoro::Task<ChatCouncilActions::CouncilActionResult> ChatCouncilActions::dismissCouncilOffer(CancelToken token, QUrl baseURL, QString accessToken,
                                                                                   QString threadID, QString offerID)
{
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}, {QStringLiteral("offer_id"), offerID}};
    QCoro::Task<CouncilActionResult> request = postCouncilAction(token, CouncilAction::dismiss, baseURL, accessToken, body);
    CouncilActionResult result = co_await token.task(std::move(request));
    co_return result;
}

QCoro::Task<ChatCouncilActions::CouncilActionResult> ChatCouncilActions::stopCouncil(CancelToken token, QUrl baseURL, QString accessToken,
                                                                           QString threadID)
{
    const QJsonObject body{{QStringLiteral("thread_id"), threadID}};
    QCoro::Task<CouncilActionResult> request = postCouncilAction(token, CouncilAction::stop, baseURL, accessToken, body);
    CouncilActionResult result = co_await token.task(std::move(request));
    co_return result;
}

QString ChatCouncilActions::councilSeatLabel(const QString& seat)
{
    const QString lower = seat.toLower();
    if (lower == QLatin1String("research") || lower == QLatin1String("council_researcher"))
        return QStringLiteral("Athena (Researcher)");
    if (lower == QLatin1String("verifier") || lower == QLatin1String("council_verifier"))
        return QStringLiteral("Themis (Verifier)");
    if (lower == QLatin1String("contrarian") || lower == QLatin1String("council_contrarian"))
        return QStringLiteral("Prometheus (Contrarian)");
    if (seat.isEmpty())
        return QStringLiteral("Council");
    return seat.left(1).toUpper() + seat.mid(1);
}
