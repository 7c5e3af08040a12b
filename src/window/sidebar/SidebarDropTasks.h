#pragma once

#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <list>

// Runs the tasks that sidebar drops start: each begins on a later turn of the event loop and
// runs to its end; all are cancelled when the application object goes away.
class SidebarDropTasks : public QObject
{
    Q_OBJECT
public:
    static SidebarDropTasks& shared();

    template<typename Body>
    void start(Body body)
    {
        m_tasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
        m_tasks.emplace_back().start([body = std::move(body)](CancelToken token) mutable -> QCoro::Task<> {
            // The drop has been answered before anything changes.
            co_await token.sleep(std::chrono::milliseconds(0));
            QCoro::Task<> running = body(token);
            co_await std::move(running);
        });
    }

    // Tasks that have not ended yet.
    int runningCount() const;

private:
    using QObject::QObject;

    std::list<OwnedTask> m_tasks;
};
