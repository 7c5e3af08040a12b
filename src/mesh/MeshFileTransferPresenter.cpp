#include "mesh/MeshFileTransferPresenter.h"

#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "mesh/MeshFileTransferCoordinator.h"
#include "mesh/MeshFileTransferReceiveSheet.h"
#include "mesh/MeshFileTransferSendSheet.h"
#include "platform/Notifications.h"

MeshFileTransferPresenter::MeshFileTransferPresenter(MeshFileTransferCoordinator* coordinator, BackendEndpoint* backend,
                                                     QWidget* window)
    : QObject(window)
    , m_coordinator(coordinator)
    , m_backend(backend)
    , m_window(window)
{
    connect(coordinator, &MeshFileTransferCoordinator::showSendSheetChanged, this, &MeshFileTransferPresenter::syncSendSheet);
    connect(coordinator, &MeshFileTransferCoordinator::receiveSheetOfferChanged, this,
            &MeshFileTransferPresenter::syncReceiveSheet);
    Notifications::addObserver(KavoNotification::openMeshFileSend, this, [this](const Notification&) {
        if (m_coordinator)
            m_coordinator->setShowSendSheet(true);
    });
    syncSendSheet();
    syncReceiveSheet();
}

MeshFileTransferSendSheet* MeshFileTransferPresenter::sendSheet() const
{
    return m_sendSheet;
}

MeshFileTransferReceiveSheet* MeshFileTransferPresenter::receiveSheet() const
{
    return m_receiveSheet;
}

void MeshFileTransferPresenter::syncSendSheet()
{
    if (!m_coordinator)
        return;
    if (!m_coordinator->showSendSheet()) {
        if (m_sendSheet)
            m_sendSheet->close();
        return;
    }
    if (m_sendSheet)
        return;
    m_sendSheet = new MeshFileTransferSendSheet(m_backend, m_window);
    m_sendSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sendSheet, &QDialog::finished, this, [this] {
        if (m_coordinator)
            m_coordinator->setShowSendSheet(false);
    });
    m_sendSheet->open();
}

void MeshFileTransferPresenter::syncReceiveSheet()
{
    if (!m_coordinator)
        return;
    const std::optional<MeshInboundOfferSheetItem>& offer = m_coordinator->receiveSheetOffer();
    if (m_receiveSheet && (!offer || offer->id != m_receiveSheet->item().id)) {
        // The coordinator closed it (finished, postponed, or replaced).
        MeshFileTransferReceiveSheet* closing = m_receiveSheet;
        m_receiveSheet = nullptr;
        closing->disconnect(this);
        closing->close();
    }
    if (!offer || m_receiveSheet)
        return;
    QPointer<MeshFileTransferCoordinator> coordinator = m_coordinator;
    m_receiveSheet = new MeshFileTransferReceiveSheet(
        *offer, m_backend,
        [coordinator](const QString& id) {
            if (coordinator)
                coordinator->markHandled(id);
        },
        [coordinator](const QString& id) {
            if (coordinator)
                coordinator->snooze(id, MeshFileTransferCoordinator::laterSeconds);
        },
        m_window);
    m_receiveSheet->setAttribute(Qt::WA_DeleteOnClose);
    const QString shownID = offer->id;
    connect(m_receiveSheet, &QDialog::finished, this, [this, shownID] {
        // Closed without a decision: the offer comes back at the next poll.
        if (m_coordinator && m_coordinator->receiveSheetOffer() && m_coordinator->receiveSheetOffer()->id == shownID)
            m_coordinator->clearReceiveSheetOffer();
    });
    m_receiveSheet->open();
}
