#pragma once

#include <QByteArray>

// One reply of the bridge server: status text ("200 OK"), body bytes and content type.
struct BridgeResponse
{
    QByteArray status;
    QByteArray body;
    QByteArray contentType = "application/json";

    static BridgeResponse json(const QByteArray& status, const QByteArray& body)
    {
        return BridgeResponse{status, body, "application/json"};
    }
};
