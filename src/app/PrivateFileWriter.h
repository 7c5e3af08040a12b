#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

// Private files of what the user typed, written on one thread of their own so that a quit or a
// crash does not lose them and the GUI thread never waits for the disk. Each file is written 0600
// and atomically (platform/AtomicPrivateFile.h), in a private folder; of the contents handed in
// for one file while an earlier write is on its way, only the newest is written, and removals keep
// their place among the writes. The writer registers with PendingWrites for as long as it lives:
// a quit waits for what is on its way (the writer says when it is done) and tries failed writes
// again. What it writes, where and when is its owner's, and so is naming what a failed write
// loses (the owner knows whether anything else still holds the text). GUI thread only, apart from
// its thread.
class PrivateFileWriter
{
public:
    // The contents of a file, made on the writing thread from what the owner captured, so that a
    // keystroke never waits for its encoding. Never called for a write a newer one replaced.
    using Contents = std::function<QByteArray()>;

    PrivateFileWriter();
    // Waits for what is on its way.
    ~PrivateFileWriter();
    PrivateFileWriter(const PrivateFileWriter&) = delete;
    PrivateFileWriter& operator=(const PrivateFileWriter&) = delete;

    void write(const QString& path, Contents contents);
    void remove(const QString& path);

    // A write or removal is handed in and has not ended.
    bool isWriting() const;
    // The last write of `path` failed (a full disk) and no newer one is on its way; while it is
    // tried again it still has, until that try ends, so that what it holds is not told saved meanwhile.
    bool hasFailed(const QString& path) const;
    // Hands in again the writes that failed.
    void writeFailedAgain();
    // Waits for what is on its way (tests).
    void waitForFiles();

private:
    // A removal when it holds no contents.
    struct Job
    {
        quint64 serial = 0;
        std::optional<Contents> contents;
    };
    void handIn(const QString& path, std::optional<Contents> contents, bool again = false);
    void run(const QString& path, quint64 serial);

    mutable QMutex m_mutex;
    // Guarded by m_mutex: the newest job of each file not yet taken by the thread, the contents of
    // the files whose last write failed, the serials of those being tried again, and the jobs
    // handed in and not ended.
    QHash<QString, Job> m_newest;
    QHash<QString, Contents> m_failed;
    QHash<QString, quint64> m_triedAgain;
    quint64 m_serial = 0;
    int m_unfinished = 0;
    QThreadPool m_thread;
    // The writer's registration and its messages to the GUI thread end with it.
    QObject m_lifetime;
};
