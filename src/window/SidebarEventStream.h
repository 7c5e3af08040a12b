#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class BackendEndpoint;

// The main window's event stream: the chat stream of the "__sidebar__" pseudo thread, kept
// connected (with growing pauses after failed attempts) while it runs. Bursts of list changes,
// and a reconnection after an established stream ended, ask for one conversation list reload.
class SidebarEventStream : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds reloadDebounce{400};

    // `reloadsHeld` says whether list reloads wait (a trash operation runs).
    SidebarEventStream(BackendEndpointRef endpoint, std::function<bool()> reloadsHeld, QObject* parent = nullptr);

    // Connects to the backend's current address, replacing a running stream; nothing without one.
    void start();
    void stop();
    // One line of the stream as it came.
    void handleLine(const QString& line);

    // The pause before the next attempt after `attempt` failed ones in a row: 2, 4, 8, 16, then
    // 30 of the stream's seconds.
    static std::chrono::milliseconds reconnectPause(int attempt);
    // The unit of the reconnect pauses (one second); tests shorten it.
    static void setSecondForTesting(std::chrono::milliseconds second);
    // The clock the reload debounce waits on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }

signals:
    // An event the window acts on: "conversations_changed", "display_window" or
    // "results_project_renamed".
    void eventReceived(const QString& type, const QJsonObject& event);
    void reloadRequested();

private:
    QCoro::Task<> run(CancelToken token, QUrl baseURL, QString authToken);
    void scheduleReload();
    bool reloadsHeld() const;

    BackendEndpointRef m_endpoint;
    std::function<bool()> m_reloadsHeld;
    AppClock* m_clock = &AppClock::system();
    // The waiting reload's wake-up is bound to it; a new change replaces it.
    std::unique_ptr<QObject> m_reloadWake;
    OwnedTask m_streamTask;
};
