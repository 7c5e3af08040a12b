#pragma once

#include <QPolygonF>

class QPainter;

// Long lines of data (charts, sparklines) drawn at the cost of what shows.
namespace PolylineDrawing {

// A line of more points than twice the pixel columns it crosses keeps, per column, its first,
// lowest, highest and last point: what the column shows stays, the rest is never drawn. A column
// is 1 / `columnsPerUnit` of the line's units wide: the painter's device scale gives device pixels.
QPolygonF pixelColumnPoints(const QPolygonF& line, qreal columnsPerUnit = 1);

// Strokes `line` with the painter's pen in runs of a few points: a wide pen's outline over one
// long line costs the rasterizer far more than the same outline in pieces.
void drawInRuns(QPainter& painter, const QPolygonF& line);

// Strokes `line` with the painter's pen as separate flat-ended segments, square at the line's two
// ends when the pen is: the raster engine fills a straight segment from its own spans, a few times
// faster than stroking an outline, most of all for steep lines. Each joint only lacks the bevel's
// sliver on its outer side, under half a pixel. A round-capped or dashed pen is stroked in runs.
void drawSegments(QPainter& painter, const QPolygonF& line);

} // namespace PolylineDrawing
