#pragma once

#include "app/BackendEndpointRef.h"
#include "mesh/MeshInboundOfferSheetItem.h"
#include "platform/OwnedTask.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class BackendEndpoint;
class QNetworkAccessManager;

// The main window's link to mesh file transfers: watches the backend for inbound offers, presents
// the first one the user has neither finished nor postponed, and says when the send sheet shows.
// Remembers finished and postponed offers for its own life only. GUI thread only.
class MeshFileTransferCoordinator : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{1500};
    static constexpr double laterSeconds = 120.0;

    explicit MeshFileTransferCoordinator(QObject* parent = nullptr);

    bool showSendSheet() const { return m_showSendSheet; }
    void setShowSendSheet(bool show);

    const std::optional<MeshInboundOfferSheetItem>& receiveSheetOffer() const { return m_receiveSheetOffer; }
    // Empties the presented offer (the sheet was closed without a decision).
    void clearReceiveSheetOffer();

    // Starts (or restarts) the poll loop against `backend`; each cycle reads its state afresh.
    void startPolling(BackendEndpoint* backend);
    void stopPolling();
    bool isPolling() const { return m_pollTask.isRunning(); }

    // The user finished the offer: never offered again; closes it when it is on screen.
    void markHandled(const QString& transferID);
    // The user postponed the offer for `seconds`; closes it when it is on screen.
    void snooze(const QString& transferID, double seconds);

    // How an offer is announced; set once by the application (tests replace it).
    static std::function<void(const QString& sender, const QString& transferID)>& offerNotifier();

signals:
    void showSendSheetChanged(bool show);
    void receiveSheetOfferChanged();

private:
    QCoro::Task<> pollPendingOffers(CancelToken token, BackendEndpointRef backend);
    void setReceiveSheetOffer(std::optional<MeshInboundOfferSheetItem> offer);

    bool m_showSendSheet = false;
    std::optional<MeshInboundOfferSheetItem> m_receiveSheetOffer;
    QSet<QString> m_handledTransferIDs;
    QHash<QString, QDateTime> m_snoozeUntil;
    QNetworkAccessManager* m_session;
    OwnedTask m_pollTask;
};
