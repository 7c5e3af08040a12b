#include "window/sidebar/SidebarDropTasks.h"

#include <QCoreApplication>

SidebarDropTasks& SidebarDropTasks::shared()
{
    // A child of the application object: its tasks end with it, before the closures they hold
    // could outlive the windows they reach into.
    static QPointer<SidebarDropTasks> instance;
    if (!instance)
        instance = new SidebarDropTasks(QCoreApplication::instance());
    return *instance;
}

int SidebarDropTasks::runningCount() const
{
    int count = 0;
    for (const OwnedTask& task : m_tasks)
        count += task.isRunning() ? 1 : 0;
    return count;
}
