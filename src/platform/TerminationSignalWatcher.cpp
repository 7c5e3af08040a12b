#include "platform/TerminationSignalWatcher.h"

#include "platform/Log.h"

#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcTerminationSignals, "TerminationSignalWatcher")

namespace {

// Read by the signal handler: plain lock-free atomics only.
std::atomic<int> terminationSignalPipeFd{-1};
std::atomic<pid_t> terminationSignalOwnerPid{0};
// The dispositions the active watcher replaced, put back when it goes.
struct sigaction terminationSignalPreviousActions[NSIG];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

extern "C" void terminationSignalHandler(int signalNumber)
{
    const int savedErrno = errno;
    if (::getpid() != terminationSignalOwnerPid.load()) {
        // A child between fork and exec: it must not speak for the application.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    const int fd = terminationSignalPipeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds enough to wake the event loop.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(const QList<int>& signalNumbers, QObject* parent)
    : QObject(parent)
{
    if (terminationSignalPipeFd.load() >= 0) {
        qCWarning(lcTerminationSignals, "another watcher already catches termination signals; this one stays inactive");
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCCritical(lcTerminationSignals, "could not make the signal pipe: %s", std::strerror(errno));
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::drainPipe);

    terminationSignalOwnerPid.store(::getpid());
    terminationSignalPipeFd.store(m_writeFd);
    m_active = true;
    for (int signalNumber : signalNumbers) {
        struct sigaction previous {};
        if (signalNumber <= 0 || signalNumber >= NSIG || ::sigaction(signalNumber, nullptr, &previous) != 0) {
            qCWarning(lcTerminationSignals, "could not catch signal %d", signalNumber);
            continue;
        }
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (previous.sa_handler == SIG_IGN) {
            qCInfo(lcTerminationSignals, "signal %d is ignored by this process; leaving it so", signalNumber);
            continue;
        }
        struct sigaction action {};
        action.sa_handler = terminationSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signalNumber, &action, &terminationSignalPreviousActions[signalNumber]) != 0) {
            qCWarning(lcTerminationSignals, "could not catch signal %d: %s", signalNumber, std::strerror(errno));
            continue;
        }
        m_signalNumbers << signalNumber;
    }
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    if (!m_active)
        return;
    for (int signalNumber : std::as_const(m_signalNumbers))
        ::sigaction(signalNumber, &terminationSignalPreviousActions[signalNumber], nullptr);
    terminationSignalPipeFd.store(-1);
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void TerminationSignalWatcher::drainPipe()
{
    // Read everything first: an answer may end the watcher.
    QList<int> received;
    unsigned char bytes[64];
    ssize_t count;
    while ((count = ::read(m_readFd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            received << int(bytes[i]);
    }
    const QPointer<TerminationSignalWatcher> alive(this);
    for (int signalNumber : std::as_const(received)) {
        if (!alive)
            return;
        qCInfo(lcTerminationSignals, "received signal %d", signalNumber);
        emit signalReceived(signalNumber);
    }
}
