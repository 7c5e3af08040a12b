#pragma once

#include <QJsonObject>
#include <QString>

// One inbound offer on its way from the coordinator to the receive sheet: its transfer id and
// the offer object exactly as the backend listed it.
struct MeshInboundOfferSheetItem
{
    QString id;
    QJsonObject payload;

    bool operator==(const MeshInboundOfferSheetItem&) const = default;
};
