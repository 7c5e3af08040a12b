#include "dashboard/DashboardPaintPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

constexpr int kDashboardPaintThreads = 16;

QThreadPool* dashboardPaintPool = nullptr;

// Runs before Qt stops its global pool, which a paint still running here hands its slices to:
// paints not started are dropped, the running ones finish.
void dashboardPaintPoolStop()
{
    dashboardPaintPool->clear();
    dashboardPaintPool->waitForDone();
    delete dashboardPaintPool;
    dashboardPaintPool = nullptr;
}

} // namespace

QThreadPool* DashboardPaintPool::instance()
{
    if (!dashboardPaintPool) {
        dashboardPaintPool = new QThreadPool;
        dashboardPaintPool->setObjectName(QStringLiteral("DashboardPaintPool"));
        // Its paints mostly wait for the slices they hand to Qt's pool: a thread for every paint a
        // new dashboard starts at once, so that none waits queued until the GUI thread runs it.
        dashboardPaintPool->setMaxThreadCount(kDashboardPaintThreads);
        qAddPostRoutine(dashboardPaintPoolStop);
    }
    return dashboardPaintPool;
}
