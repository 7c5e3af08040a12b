#pragma once

#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The council offer's actions (approve, skip, stop) and the seat names the strips show. They
// keep no state and take the backend's address from the caller.
class ChatCouncilActions
{
public:
    struct CouncilActionResult
    {
        bool success = false;
        std::optional<QString> message;
        bool operator==(const CouncilActionResult&) const = default;
    };
    enum class CouncilAction { approve, dismiss, stop };

    static QCoro::Task<CouncilActionResult> approveCouncilOffer(CancelToken token, QUrl baseURL, QString accessToken,
                                                                QString threadID, QString offerID);
    static QCoro::Task<CouncilActionResult> dismissCouncilOffer(CancelToken token, QUrl baseURL, QString accessToken,
                                                                QString threadID, QString offerID);
    static QCoro::Task<CouncilActionResult> stopCouncil(CancelToken token, QUrl baseURL, QString accessToken, QString threadID);
    // The result of one council reply; no status means the request failed in transport.
    static CouncilActionResult councilActionResult(CouncilAction action, std::optional<int> status, const QByteArray& body);
    static QString councilSeatLabel(const QString& seat);

private:
    static QCoro::Task<CouncilActionResult> postCouncilAction(CancelToken token, CouncilAction action, QUrl baseURL,
                                                              QString accessToken, QJsonObject body);
};
