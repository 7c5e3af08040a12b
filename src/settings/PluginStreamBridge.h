#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>

class BackendEndpoint;

// The plug-ins' live event stream ("plugin_stream/stream" for all plug-ins). Every data line
// that holds a JSON object is posted in-process as "kavo.pluginStreamEventReceived" (user info
// "event": the QJsonObject); "kavo.pluginStreamConnectionChanged" ("connected") turns true when
// the backend answers 200 and false on stop and after each failed attempt. Failed attempts,
// error statuses included, wait 0.5, 1, 2, 4, then 8 s; a stream that ends cleanly reopens at once.
class PluginStreamBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr std::chrono::milliseconds kFirstBackoff{500};
    static constexpr std::chrono::milliseconds kLongestBackoff{8000};

    // (Re)opens the stream on the backend's current address; without one nothing opens.
    void start(BackendEndpoint* backend);
    void stop();
    bool isRunning() const { return m_sseTask.isRunning(); }
    bool isConnected() const { return m_connected; }
    // The clock the pauses between attempts wait on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }

private:
    QCoro::Task<> run(CancelToken token, QUrl baseURL);
    void postConnected(bool connected);
    // Posts one data line's event; false when the line was a data line that held no JSON object.
    bool postEventLine(const QString& line);

    BackendEndpointRef m_backend;
    bool m_connected = false;
    AppClock* m_clock = &AppClock::system();
    OwnedTask m_sseTask;
};
