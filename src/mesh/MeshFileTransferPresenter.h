#pragma once

#include "app/BackendEndpointRef.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class BackendEndpoint;
class MeshFileTransferCoordinator;
class MeshFileTransferReceiveSheet;
class MeshFileTransferSendSheet;

// Shows the coordinator's two sheets over the main window: the send sheet while showSendSheet is
// true (it also raises it for "kavo.openMeshFileSend"), and the receive sheet for the presented
// offer, whose decisions go back to the coordinator ("Later" postpones for 120 s). The window
// creates one with its coordinator; it lives as long as the window.
class MeshFileTransferPresenter : public QObject
{
    Q_OBJECT
public:
    MeshFileTransferPresenter(MeshFileTransferCoordinator* coordinator, BackendEndpoint* backend, QWidget* window);

    MeshFileTransferSendSheet* sendSheet() const;
    MeshFileTransferReceiveSheet* receiveSheet() const;

private:
    void syncSendSheet();
    void syncReceiveSheet();

    QPointer<MeshFileTransferCoordinator> m_coordinator;
    BackendEndpointRef m_backend;
    QPointer<QWidget> m_window;
    QPointer<MeshFileTransferSendSheet> m_sendSheet;
    QPointer<MeshFileTransferReceiveSheet> m_receiveSheet;
};
