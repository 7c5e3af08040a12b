#include "app/QuitPath.h"

#include "app/AppDelegate.h"
#include "app/PendingWrites.h"
#include "platform/AppClock.h"
#include "platform/Log.h"
#include "platform/TerminationSignalWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

#include <csignal>

KAVO_LOGGING_CATEGORY(lcQuitPath, "QuitPath")

QuitPath::QuitPath(AppDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_signals(new TerminationSignalWatcher({SIGTERM, SIGINT, SIGHUP}, this))
{
    connect(m_signals, &TerminationSignalWatcher::signalReceived, this, [this](int signalNumber) {
        requestQuit(QStringLiteral("signal %1").arg(signalNumber));
    });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Kavo keeps nothing unsaved that a commit could write; what a session that is ending
        // must find done is the backend's stop. Leaving through the ordinary quit does that
        // while the session still waits for us, rather than when it ends the process.
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { requestQuit(QStringLiteral("session ending")); });
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &QuitPath::terminate);
}

void QuitPath::requestQuit(const QString& reason)
{
    qCInfo(lcQuitPath, "quitting: %s", qPrintable(reason));
    emit quitRequested(reason);
    if (m_leaving.isRunning())
        return;
    PendingWrites::leaveFocusedField();
    if (!PendingWrites::shared().isPending()) {
        QCoreApplication::quit();
        return;
    }
    // The backend must still be there for the last edits, so it is stopped only after them.
    m_leaving.start([](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<bool> flushing = PendingWrites::shared().flushAll(token, kPendingWritesLimit, AppClock::system());
        if (!co_await token.task(std::move(flushing)))
            qCWarning(lcQuitPath, "quitting with writes still pending after %lld ms",
                      static_cast<long long>(kPendingWritesLimit.count()));
        QCoreApplication::quit();
    });
}

void QuitPath::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
}
