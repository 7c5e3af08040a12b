#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class AppDelegate;
class TerminationSignalWatcher;

// The one way out of the application. Whatever asks it to end (the Quit command, SIGTERM,
// SIGINT or SIGHUP, the desktop session ending) first lets the pending writes of what the user
// typed finish (PendingWrites, within kPendingWritesLimit, the event loop running meanwhile),
// then leaves the event loop, and on the way out the delegate's termination runs exactly once:
// the backend is stopped within its time limit and left-over backends are swept.
class QuitPath : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPendingWritesLimit{5000};

    explicit QuitPath(AppDelegate* delegate, QObject* parent = nullptr);

    // Leaves the event loop once the pending writes are done; the termination follows from
    // aboutToQuit. A request while they are being waited for changes nothing.
    void requestQuit(const QString& reason);
    // Runs the delegate's termination unless it already ran.
    void terminate();

    bool hasTerminated() const { return m_terminated; }
    TerminationSignalWatcher* signalWatcher() const { return m_signals; }

signals:
    void quitRequested(const QString& reason);

private:
    QPointer<AppDelegate> m_delegate;
    TerminationSignalWatcher* m_signals;
    bool m_terminated = false;
    OwnedTask m_leaving;
};
