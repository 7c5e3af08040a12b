#include "mesh/MeshFileTransferCoordinator.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "mesh/MeshHTTP.h"
#include "platform/JsonMembers.h"

MeshFileTransferCoordinator::MeshFileTransferCoordinator(QObject* parent)
    : QObject(parent)
    , m_session(sharedLoopbackSession())
{
}

std::function<void(const QString&, const QString&)>& MeshFileTransferCoordinator::offerNotifier()
{
    static std::function<void(const QString&, const QString&)> notifier;
    return notifier;
}

void MeshFileTransferCoordinator::setShowSendSheet(bool show)
{
    if (m_showSendSheet == show)
        return;
    m_showSendSheet = show;
    emit showSendSheetChanged(show);
}

void MeshFileTransferCoordinator::clearReceiveSheetOffer()
{
    setReceiveSheetOffer(std::nullopt);
}

void MeshFileTransferCoordinator::setReceiveSheetOffer(std::optional<MeshInboundOfferSheetItem> offer)
{
    if (m_receiveSheetOffer == offer)
        return;
    m_receiveSheetOffer = std::move(offer);
    emit receiveSheetOfferChanged();
}

void MeshFileTransferCoordinator::startPolling(BackendEndpoint* backend)
{
    BackendEndpointRef target = backend;
    m_pollTask.start([this, target](CancelToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            co_await token.task(pollPendingOffers(token, target));
            co_await token.sleep(pollInterval);
        }
    });
}

void MeshFileTransferCoordinator::stopPolling()
{
    m_pollTask.cancel();
}

void MeshFileTransferCoordinator::markHandled(const QString& transferID)
{
    m_handledTransferIDs.insert(transferID);
    m_snoozeUntil.remove(transferID);
    if (m_receiveSheetOffer && m_receiveSheetOffer->id == transferID)
        setReceiveSheetOffer(std::nullopt);
}

void MeshFileTransferCoordinator::snooze(const QString& transferID, double seconds)
{
    m_snoozeUntil.insert(transferID, QDateTime::currentDateTimeUtc().addMSecs(qint64(seconds * 1000.0)));
    if (m_receiveSheetOffer && m_receiveSheetOffer->id == transferID)
        setReceiveSheetOffer(std::nullopt);
}

QCoro::Task<> MeshFileTransferCoordinator::pollPendingOffers(CancelToken token, BackendEndpointRef backend)
{
    if (m_receiveSheetOffer || !backend || !endpointState(backend).isReady())
        co_return;
    const std::optional<BackendRequest> request =
        MeshHTTP::directRequest(backend, QStringLiteral("mesh/file_transfers/inbound/pending"));
    if (!request)
        co_return;
    const BackendReply reply = co_await token.task(sendBackendRequest(token, m_session, *request));
    if (!MeshHTTP::isExactly200(reply))
        co_return;
    const std::optional<QList<QJsonObject>> pending =
        MeshHTTP::recordList(reply.data.value_or(QByteArray()), QStringLiteral("pending"));
    // An offer may have been presented by another path while the request was out.
    if (!pending || m_receiveSheetOffer)
        co_return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonObject& offer : *pending) {
        const QJsonValue idValue = offer.value(QStringLiteral("transfer_id"));
        if (!idValue.isString())
            continue;
        const QString id = idValue.toString();
        if (m_handledTransferIDs.contains(id))
            continue;
        const auto snoozed = m_snoozeUntil.constFind(id);
        if (snoozed != m_snoozeUntil.constEnd() && now < *snoozed)
            continue;
        setReceiveSheetOffer(MeshInboundOfferSheetItem{id, offer});
        const QJsonValue sender = offer.value(QStringLiteral("sender_hostname"));
        QString label = QStringLiteral("Peer");
        if (sender.isString())
            label = sender.toString();
        if (const auto& notify = offerNotifier())
            notify(label, id);
        co_return;
    }
}
