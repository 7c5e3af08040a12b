#pragma once

#include <functional>

class QPainter;
class QRect;
class QThreadPool;

// The threads that paint ahead of the GUI thread. They lie outside Qt's global pool on purpose:
// the raster engine hands a large batch of spans to the global pool unless it is already running
// there, and a gradient blended in those slices differs in a few pixels from one blended whole.
// Painted here, an image comes out exactly as the GUI thread would paint it.
namespace DashboardPaintPool {

// The pool (GUI thread only); made on first use and stopped as the application shuts down.
QThreadPool* instance();

// Runs `paint` once for each band of a few rows of `deviceRect` (in device pixels), clipped to
// that band. The raster engine hands a blend of many spans to Qt's global pool in slices and
// waits for them, so paints ahead running at once queue behind one another's slices; a band's
// blends are small enough to run on the painting thread. A clip at whole device pixels leaves
// every pixel as one paint of the whole would.
void paintInBands(QPainter& painter, const QRect& deviceRect, const std::function<void(QPainter&)>& paint);

} // namespace DashboardPaintPool
