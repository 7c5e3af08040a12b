#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

class BackendEndpoint;

// The plug-ins' live event stream ("plugin_stream/stream" for all plug-ins). Each event is
// posted in-process as "kavo.pluginStreamEventReceived" (its JSON members as user info);
// "kavo.pluginStreamConnectionChanged" tells whether the stream is open. Reconnects with
// back-off until stopped.
class PluginStreamBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // (Re)opens the stream on the backend's current address; without one nothing opens.
    void start(BackendEndpoint* backend);
    void stop();
    bool isRunning() const { return m_sseTask.isRunning(); }
    bool isConnected() const { return m_connected; }

private:
    QCoro::Task<> run(CancelToken token, QUrl baseURL);
    void setConnected(bool connected);

    QPointer<BackendEndpoint> m_backend;
    bool m_connected = false;
    OwnedTask m_sseTask;
};
