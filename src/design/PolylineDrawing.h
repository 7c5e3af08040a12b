#pragma once

#include <QPolygonF>

class QPainter;

// Long lines of data (charts, sparklines) drawn at the cost of what shows.
namespace PolylineDrawing {

// A line of more points than twice the pixel columns it crosses keeps, per column, its first,
// lowest, highest and last point: what the column shows stays, the rest is never drawn.
QPolygonF pixelColumnPoints(const QPolygonF& line);

// Strokes `line` with the painter's pen in runs of a few points: a wide pen's outline over one
// long line costs the rasterizer far more than the same outline in pieces.
void drawInRuns(QPainter& painter, const QPolygonF& line);

} // namespace PolylineDrawing
