#include "app/QuitPath.h"

#include "app/AppDelegate.h"
#include "app/ModalDialogs.h"
#include "app/PendingWrites.h"
#include "app/SettingsPendingWrite.h"
#include "platform/AppClock.h"
#include "platform/Log.h"
#include "platform/TerminationSignalWatcher.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QWidget>

#include <csignal>

KAVO_LOGGING_CATEGORY(lcQuitPath, "QuitPath")

QuitPath::QuitPath(AppDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_clock(&AppClock::system())
    , m_signals(new TerminationSignalWatcher({SIGTERM, SIGINT, SIGHUP}, this))
{
    keepUnsavedSettingsForQuit(UserDefaults::standard());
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
    if (m_question) {
        m_question->raise();
        m_question->activateWindow();
        return;
    }
    // A quit asked for again while Kavo waits, after Wait, for what would be lost: asks again.
    if (m_leaving.isRunning() && !m_waitingAfterQuestion)
        return;
    // Leaving the field hands on what it holds; after Wait the keys go back to it.
    m_keysBeforeQuit = QApplication::focusWidget();
    PendingWrites::leaveFocusedField();
    if (!PendingWrites::shared().isPending() && PendingWrites::shared().wouldLose().isEmpty()) {
        QCoreApplication::quit();
        return;
    }
    // The backend must still be there for the last edits, so it is stopped only after them.
    m_leaving.start([this](CancelToken token) { return leaveWhenWritten(token); });
}

QMessageBox* QuitPath::unsavedQuestion() const
{
    return m_question.data();
}

QString QuitPath::unsavedQuestionText(const QStringList& lost)
{
    return tr("Not saved yet: %1. Quitting now loses it.").arg(PendingWrites::listed(lost));
}

QCoro::Task<> QuitPath::leaveWhenWritten(CancelToken token)
{
    m_waitingAfterQuestion = false;
    QCoro::Task<bool> flushing = PendingWrites::shared().flushAll(token, kPendingWritesLimit, AppClock::system());
    if (!co_await token.task(std::move(flushing))) {
        const QStringList lost = PendingWrites::shared().wouldLose();
        if (!lost.isEmpty()) {
            QCoro::Task<bool> asking = askQuitAnyway(token, lost);
            if (co_await token.task(std::move(asking))) {
                qCWarning(lcQuitPath, "quitting anyway with %lld unsaved", static_cast<long long>(lost.size()));
                QCoreApplication::quit();
                co_return;
            }
            // Wait: the writers keep trying; Kavo quits once nothing would be lost.
            m_waitingAfterQuestion = true;
            // Wait gave them back as it was pressed; a question closed otherwise gives them now.
            giveKeysBack();
            qint64 nextRetry = m_clock->nowMs() + kFailedWriteRetry.count();
            while (PendingWrites::shared().isPending() || !PendingWrites::shared().wouldLose().isEmpty()) {
                co_await token.sleep(kUnsavedRecheck, *m_clock);
                if (m_clock->nowMs() >= nextRetry) {
                    PendingWrites::shared().retryFailed();
                    nextRetry = m_clock->nowMs() + kFailedWriteRetry.count();
                }
            }
            m_waitingAfterQuestion = false;
        }
    }
    QCoreApplication::quit();
}

QCoro::Task<bool> QuitPath::askQuitAnyway(CancelToken token, QStringList lost)
{
    QWidget* parent = QApplication::activeWindow();
    DialogPtr<QMessageBox> box(new QMessageBox(parent));
    m_question = box.get();
    box->setObjectName(QStringLiteral("QuitUnsavedQuestion"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr("Quit Kavo"));
    setPlainMessageBoxTexts(box.get(), unsavedQuestionText(lost),
                            tr("Kavo keeps trying to save it. Wait, and Kavo quits once it is saved, or quit anyway."));
    QPushButton* wait = box->addButton(waitButtonText(), QMessageBox::RejectRole);
    QPushButton* quitAnyway = box->addButton(quitAnywayButtonText(), QMessageBox::DestructiveRole);
    box->setDefaultButton(wait);
    box->setEscapeButton(wait);
    connect(wait, &QPushButton::clicked, this, &QuitPath::giveKeysBack);
    box->open();
    co_await token.signal(box.get(), &QMessageBox::finished);
    m_question = nullptr;
    const bool anyway = box && box->clickedButton() == quitAnyway;
    co_return anyway;
}

void QuitPath::giveKeysBack()
{
    const QPointer<QWidget> field = m_keysBeforeQuit;
    m_keysBeforeQuit = nullptr;
    if (!field || !field->isVisible() || !field->isEnabled())
        return;
    // Said while the question is still up, this only names the control its window gives the keys
    // to when it is active again; else that window would hand them to its first control, heard
    // before the keys move on.
    field->setFocus(Qt::OtherFocusReason);
}

void QuitPath::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
}
