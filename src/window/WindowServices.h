#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>

#include <list>

class AppState;
class BackendEndpoint;
class ChatViewModel;
class IdleTickManager;
class MeshFileTransferCoordinator;
class MeshFileTransferPresenter;
class PluginStreamBridge;
class QWidget;

// The main window's background services while the backend is ready and the window is shown:
// the idle ticks (reading the state hub and the main chat when the detector asks), the poll of
// mesh file transfers with its send sheet, and the plug-in event stream.
class WindowServices : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        QPointer<ChatViewModel> chat;
        // The window the send sheet of mesh transfers opens over.
        QWidget* window = nullptr;
    };

    explicit WindowServices(Context context, QObject* parent = nullptr);

    IdleTickManager* idleTickManager() const { return m_idleTicks; }
    MeshFileTransferCoordinator* meshFileTransferCoordinator() const { return m_meshTransfers; }
    MeshFileTransferPresenter* meshFileTransferPresenter() const { return m_meshTransferPresenter; }
    PluginStreamBridge* pluginStreamBridge() const { return m_pluginStream; }

    void start();
    // The window went away: everything stops until start() or restartIfStopped().
    void stop();
    // Starts again what stop() stopped; false when nothing was stopped.
    bool restartIfStopped();
    // The user did something now (the idle clock starts again).
    void noteUserActivity();
    // Another tab is in front: the plug-in stream follows it, and it counts as activity.
    void followTabChange();
    void refreshIdleTickConfig();

private:
    void installIdleTickProviders();

    const Context m_context;
    IdleTickManager* m_idleTicks = nullptr;
    MeshFileTransferCoordinator* m_meshTransfers = nullptr;
    MeshFileTransferPresenter* m_meshTransferPresenter = nullptr;
    PluginStreamBridge* m_pluginStream = nullptr;
    bool m_stopped = false;
    std::list<OwnedTask> m_configRefreshes; // each refresh runs to its end
};
