#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

class AppClock;
class AppDelegate;
class QMessageBox;
class QWidget;
class TerminationSignalWatcher;

// The one way out of the application. Whatever asks it to end (the Quit command, SIGTERM,
// SIGINT or SIGHUP, the desktop session ending) first lets the pending writes of what the user
// typed finish (PendingWrites, within kPendingWritesLimit, the event loop running meanwhile),
// then leaves the event loop, and on the way out the delegate's termination runs exactly once:
// the backend is stopped within its time limit and left-over backends are swept. When a write
// failed or did not end in time, it first asks, naming what would be lost: Wait (Kavo quits
// once it is written) or Quit Anyway.
class QuitPath : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPendingWritesLimit{5000};
    // How often Kavo looks, after Wait, whether what would be lost is written now, and how often
    // it has the failed writes tried again meanwhile.
    static constexpr std::chrono::milliseconds kUnsavedRecheck{250};
    static constexpr std::chrono::milliseconds kFailedWriteRetry{5000};

    explicit QuitPath(AppDelegate* delegate, QObject* parent = nullptr);

    // Leaves the event loop once the pending writes are done; the termination follows from
    // aboutToQuit. A request while they are being waited for changes nothing.
    void requestQuit(const QString& reason);
    // The clock the wait after Wait runs on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }
    // Runs the delegate's termination unless it already ran.
    void terminate();

    bool hasTerminated() const { return m_terminated; }
    // The question shown while a quit would lose text; null otherwise.
    QMessageBox* unsavedQuestion() const;
    static QString waitButtonText() { return tr("Wait"); }
    static QString quitAnywayButtonText() { return tr("Quit Anyway"); }
    // The question's text for what would be lost.
    static QString unsavedQuestionText(const QStringList& lost);
    TerminationSignalWatcher* signalWatcher() const { return m_signals; }

signals:
    void quitRequested(const QString& reason);

private:
    QCoro::Task<> leaveWhenWritten(CancelToken token);
    // Asks whether to wait for what would be lost; true for Quit Anyway.
    QCoro::Task<bool> askQuitAnyway(CancelToken token, QStringList lost);
    // After Wait: the keys go back to the control that had them before the quit.
    void giveKeysBack();

    QPointer<AppDelegate> m_delegate;
    QPointer<QMessageBox> m_question;
    QPointer<QWidget> m_keysBeforeQuit;
    AppClock* m_clock;
    TerminationSignalWatcher* m_signals;
    bool m_terminated = false;
    bool m_waitingAfterQuestion = false;
    OwnedTask m_leaving;
};
