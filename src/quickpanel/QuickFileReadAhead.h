#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// A file opened for reading whose bytes are read by a thread of its own, a few blocks ahead of
// the reader. A large upload reads its file through it: the read calls, where the system may
// wait for the disk or fill pages, then run on that thread, and the network code on the GUI
// thread only copies bytes already read. It seeks like a file (a request sent again starts
// over) and has the file's size.
class QuickFileReadAhead : public QIODevice
{
    Q_OBJECT
public:
    static constexpr qint64 kBlockSize = 1 << 20;
    static constexpr int kBlocksAhead = 4;

    explicit QuickFileReadAhead(const QString& path, QObject* parent = nullptr);
    ~QuickFileReadAhead() override;

    // Opens for reading only; the file is checked here, its bytes are read on the thread.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override;
    bool atEnd() const override { return pos() >= m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void startReading(qint64 from);
    void stopReading();
    void readLoop(qint64 from);

    QString m_path;
    qint64 m_size = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_blocks; // read, not yet taken; the front one from m_frontOffset
    qsizetype m_frontOffset = 0;
    bool m_stop = false;
    bool m_finished = false; // the thread read to the end, or failed
    bool m_failed = false;
};
