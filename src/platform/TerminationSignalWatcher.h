#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns POSIX signals that ask the process to end (SIGTERM, SIGINT, …) into a Qt signal on the
// event loop of the thread that made the watcher. The handler only writes the signal's number
// to a pipe, so whatever answers it runs as ordinary event-loop code. A signal that arrives
// before the event loop runs is delivered once it does.
//
// Signal dispositions belong to the whole process: one watcher is active at a time, and its
// destructor puts back the dispositions it replaced.
class TerminationSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignalWatcher(const QList<int>& signalNumbers, QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

    // False when another watcher was active or the pipe could not be made; then nothing is caught.
    bool isActive() const { return m_active; }
    // The signals caught: those asked for, less any the process ignored from the start
    // (nohup, a background job), which stay ignored.
    QList<int> signalNumbers() const { return m_signalNumbers; }

signals:
    void signalReceived(int signalNumber);

private:
    void drainPipe();

    QList<int> m_signalNumbers;
    bool m_active = false;
    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
