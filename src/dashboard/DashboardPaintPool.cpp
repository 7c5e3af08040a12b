#include "dashboard/DashboardPaintPool.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRect>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>

namespace {

constexpr int kDashboardPaintThreads = 16;
// Rows of a band: a blend of its spans stays under the batch the raster engine slices.
constexpr int kDashboardPaintBandRows = 16;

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
        // A thread for every paint a new dashboard starts at once, so that none waits queued until
        // the GUI thread runs it.
        dashboardPaintPool->setMaxThreadCount(kDashboardPaintThreads);
        qAddPostRoutine(dashboardPaintPoolStop);
    }
    return dashboardPaintPool;
}

void DashboardPaintPool::paintInBands(QPainter& painter, const QRect& deviceRect, const std::function<void(QPainter&)>& paint)
{
    const QTransform world = painter.worldTransform();
    // A clip is mapped by the world transform and the device's own scale when it is set: under
    // the inverse of that scale, a band is clipped at whole device pixels.
    const QTransform toDevice = world.inverted() * painter.deviceTransform();
    for (int top = deviceRect.top(); top <= deviceRect.bottom(); top += kDashboardPaintBandRows) {
        painter.save();
        painter.setWorldTransform(toDevice.inverted());
        painter.setClipRect(QRect(deviceRect.left(), top, deviceRect.width(),
                                  std::min(kDashboardPaintBandRows, deviceRect.bottom() + 1 - top)),
                            Qt::IntersectClip);
        painter.setWorldTransform(world);
        paint(painter);
        painter.restore();
    }
}
