#pragma once

#include <QString>

// An exclusive lock on a file, held until this object goes or the process ends. The kernel
// lets it go with the process, so a crashed holder leaves nothing to judge stale, and taking
// it writes nothing that the disk must keep. The file itself stays: removing it would let a
// later taker lock a new file while an earlier one still holds the old.
class ExclusiveFileLock
{
public:
    enum class Outcome { locked, heldElsewhere, failed };

    explicit ExclusiveFileLock(QString path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Takes the lock, waiting up to `waitMs` for another holder to let go. Taking it again
    // while held is `locked` at once.
    Outcome tryLock(int waitMs);
    bool isLocked() const { return m_fd >= 0; }
    QString fileName() const { return m_path; }
    // Why the last `tryLock` failed.
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
