#include "platform/ExclusiveFileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int kRetryPauseMs = 5;
}

ExclusiveFileLock::ExclusiveFileLock(QString path)
    : m_path(std::move(path))
{
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the descriptor
}

ExclusiveFileLock::Outcome ExclusiveFileLock::tryLock(int waitMs)
{
    if (m_fd >= 0)
        return Outcome::locked;
    m_error.clear();
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Outcome::failed;
    }
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return Outcome::locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return Outcome::failed;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("held by another process");
            ::close(fd);
            return Outcome::heldElsewhere;
        }
        QThread::msleep(kRetryPauseMs);
    }
}
