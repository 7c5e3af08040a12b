#include "design/PolylineDrawing.h"

#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace PolylineDrawing {

namespace {
constexpr qsizetype kPolylineRun = 16;
} // namespace

QPolygonF pixelColumnPoints(const QPolygonF& mapped, qreal columnsPerUnit)
{
    if (mapped.size() < 4 || !(columnsPerUnit > 0))
        return mapped;
    const double span = (mapped.last().x() - mapped.first().x()) * columnsPerUnit;
    if (!(span >= 0) || mapped.size() <= 2 * (qsizetype(span) + 1))
        return mapped;
    QPolygonF kept;
    kept.reserve(4 * (qsizetype(span) + 2));
    qsizetype first = 0;
    while (first < mapped.size()) {
        // One pixel column: [first, end).
        const double column = std::floor(mapped.at(first).x() * columnsPerUnit);
        qsizetype end = first + 1;
        qsizetype low = first, high = first;
        while (end < mapped.size() && std::floor(mapped.at(end).x() * columnsPerUnit) == column) {
            if (mapped.at(end).y() < mapped.at(low).y())
                low = end;
            if (mapped.at(end).y() > mapped.at(high).y())
                high = end;
            ++end;
        }
        const qsizetype last = end - 1;
        qsizetype order[] = {first, std::min(low, high), std::max(low, high), last};
        for (qsizetype i = 0; i < 4; ++i) {
            if (i > 0 && order[i] == order[i - 1])
                continue;
            kept.append(mapped.at(order[i]));
        }
        first = end;
    }
    return kept;
}

void drawInRuns(QPainter& painter, const QPolygonF& line)
{
    for (qsizetype from = 0; from + 1 < line.size(); from += kPolylineRun)
        painter.drawPolyline(line.constData() + from, int(std::min<qsizetype>(kPolylineRun + 1, line.size() - from)));
}

void drawSegments(QPainter& painter, const QPolygonF& line)
{
    const QPen pen = painter.pen();
    if (pen.capStyle() == Qt::RoundCap || pen.style() != Qt::SolidLine || pen.isCosmetic()) {
        drawInRuns(painter, line);
        return;
    }
    QList<QLineF> segments;
    segments.reserve(line.size());
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (line.at(i) != line.at(i + 1))
            segments.append(QLineF(line.at(i), line.at(i + 1)));
    }
    if (segments.isEmpty()) {
        drawInRuns(painter, line);
        return;
    }
    if (pen.capStyle() == Qt::SquareCap) {
        // A square cap is a flat end half the pen's width further on.
        const double half = pen.widthF() / 2;
        QLineF& first = segments.first();
        first.setP1(first.p1() - (first.p2() - first.p1()) * (half / first.length()));
        QLineF& last = segments.last();
        last.setP2(last.p2() + (last.p2() - last.p1()) * (half / last.length()));
    }
    QPen flat = pen;
    flat.setCapStyle(Qt::FlatCap);
    painter.setPen(flat);
    painter.drawLines(segments);
    painter.setPen(pen);
}

} // namespace PolylineDrawing
