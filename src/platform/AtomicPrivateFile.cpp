#include "platform/AtomicPrivateFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

bool writeAllToDescriptor(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}

namespace {

enum class WaitForDisk { yes, no };

bool replaceAtomically(const QString& path, const QByteArray& data, QString* error, WaitForDisk waitForDisk)
{
    QByteArray temp = QFile::encodeName(path) + ".tmp-XXXXXX";
    // mkostemp creates the file exclusively with mode 0600, whatever the umask allows.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool written = writeAllToDescriptor(fd, data) && (waitForDisk == WaitForDisk::no || ::fsync(fd) == 0);
    const int writeErrno = errno;
    ::close(fd);
    if (!written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int failure = written ? errno : writeErrno;
        ::unlink(temp.constData());
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    return true;
}

} // namespace

bool writePrivateFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    return replaceAtomically(path, data, error, WaitForDisk::yes);
}

bool writeRunFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    return replaceAtomically(path, data, error, WaitForDisk::no);
}
