#pragma once

class QThreadPool;

// The threads that paint ahead of the GUI thread. They lie outside Qt's global pool on purpose:
// the raster engine hands a large batch of spans to the global pool unless it is already running
// there, and a gradient blended in those slices differs in a few pixels from one blended whole.
// Painted here, an image comes out exactly as the GUI thread would paint it.
namespace DashboardPaintPool {

// The pool (GUI thread only); made on first use and stopped as the application shuts down.
QThreadPool* instance();

} // namespace DashboardPaintPool
