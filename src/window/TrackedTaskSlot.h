#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>

// A task field whose runs others can wait for: starting a run cancels the one before, and a
// waiter for a run resumes when that run or a later one has ended.
class TrackedTaskSlot : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts `body(token)` and returns the run's number.
    template<typename Body>
    quint64 start(Body body)
    {
        const quint64 run = ++m_startedRuns;
        m_task.start([this, run, body = std::move(body)](CancelToken token) -> QCoro::Task<> {
            co_await body(token);
            markEnded(run);
        });
        return run;
    }
    void cancel() { m_task.cancel(); }
    bool isRunning() const { return m_task.isRunning(); }
    quint64 endedRuns() const { return m_endedRuns; }

    // Returns once run `run` (or a later one) has ended; throws when `token` is cancelled.
    QCoro::Task<> waitFor(CancelToken token, quint64 run);

signals:
    void runEnded();

private:
    void markEnded(quint64 run);

    quint64 m_startedRuns = 0;
    quint64 m_endedRuns = 0;
    OwnedTask m_task;
};
