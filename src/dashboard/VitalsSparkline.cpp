#include "dashboard/VitalsSparkline.h"

#include "design/ColorAlpha.h"
#include "design/PolylineDrawing.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kVitalsSparklineInset = 1.5; // keeps the round caps inside the frame

// Bézier control point of a centripetal (alpha 0.5) Catmull-Rom segment, leaving `from` towards
// `to`, with `before` the point ahead of `from`.
QPointF vitalsCatmullRomControl(const QPointF& before, const QPointF& from, const QPointF& to)
{
    const double d1 = std::pow(std::hypot(from.x() - before.x(), from.y() - before.y()), 0.5);
    const double d2 = std::pow(std::hypot(to.x() - from.x(), to.y() - from.y()), 0.5);
    if (d1 < 1e-9 || d2 < 1e-9)
        return from;
    const double a = d1 * d1;
    const double b = d2 * d2;
    const double c = 2 * a + 3 * d1 * d2 + b;
    const double n = 3 * d1 * (d1 + d2);
    return (to * a - before * b + from * c) / n;
}

// A dense line's points as `painter` draws them: per device pixel column, its first, lowest,
// highest and last.
QPolygonF vitalsSparklineDensePoints(const QPainter& painter, const QList<double>& samples, const QRectF& plot,
                                     qsizetype indexCount, std::pair<double, double> valueRange)
{
    return PolylineDrawing::pixelColumnPoints(vitalsSparklinePoints(samples, plot, indexCount, valueRange),
                                              painter.deviceTransform().m11());
}

void vitalsSparklineDrawDense(QPainter& painter, const QPolygonF& points)
{
    // The smoothed line has no corners; the straight runs turn back sharply at a column's extremes,
    // where a mitre would spike far past the line. A bevel ends there, and strokes cheapest.
    QPen pen = painter.pen();
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    PolylineDrawing::drawInRuns(painter, points);
}

} // namespace

QRectF vitalsSparklinePlotRect(const QSize& size)
{
    return QRectF(QPointF(0, 0), QSizeF(size))
        .adjusted(kVitalsSparklineInset, kVitalsSparklineInset, -kVitalsSparklineInset, -kVitalsSparklineInset);
}

std::pair<double, double> vitalsSparklineValueRange(const QList<QList<double>>& series)
{
    double low = 0;
    double high = 0;
    for (const QList<double>& samples : series) {
        for (double value : samples) {
            if (!std::isfinite(value))
                continue;
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    if (high - low < 1e-9)
        high = low + 1;
    return {low, high};
}

QPolygonF vitalsSparklinePoints(const QList<double>& samples, const QRectF& plot, qsizetype indexCount,
                                std::pair<double, double> valueRange)
{
    const double span = valueRange.second - valueRange.first;
    const double step = indexCount > 1 ? plot.width() / double(indexCount - 1) : 0;
    QPolygonF points;
    points.reserve(samples.size());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const double value = std::isfinite(samples.at(i)) ? samples.at(i) : valueRange.first;
        const double y = plot.bottom() - (value - valueRange.first) / span * plot.height();
        points.append(QPointF(plot.left() + step * double(i), y));
    }
    return points;
}

bool vitalsSparklineIsDense(qsizetype indexCount, const QRectF& plot)
{
    return double(indexCount) > plot.width() / 2;
}

QPainterPath vitalsSparklinePath(const QList<double>& samples, const QRectF& plot, qsizetype indexCount,
                                 std::pair<double, double> valueRange)
{
    QPainterPath path;
    if (samples.size() < 2)
        return path;
    const QPolygonF points = vitalsSparklinePoints(samples, plot, indexCount, valueRange);
    path.moveTo(points.first());
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF& p0 = points.at(std::max<qsizetype>(i - 1, 0));
        const QPointF& p1 = points.at(i);
        const QPointF& p2 = points.at(i + 1);
        const QPointF& p3 = points.at(std::min(i + 2, points.size() - 1));
        path.cubicTo(vitalsCatmullRomControl(p0, p1, p2), vitalsCatmullRomControl(p3, p2, p1), p2);
    }
    return path;
}

VitalsSparkline::VitalsSparkline(QList<double> samples, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_samples(std::move(samples))
    , m_tint(std::move(tint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

void VitalsSparkline::setSamples(QList<double> samples)
{
    m_samples = std::move(samples);
    m_ahead.prepare(look());
    update();
}

void VitalsSparkline::paintEvent(QPaintEvent*)
{
    if (m_samples.size() < 2)
        return;
    QPainter painter(this);
    m_ahead.paint(painter, this, look());
}

void VitalsSparkline::paintLook(QPainter& painter, const Look& look)
{
    const QList<double>& samples = look.samples;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = vitalsSparklinePlotRect(look.size);
    const auto range = vitalsSparklineValueRange({samples});
    const bool dense = vitalsSparklineIsDense(samples.size(), plot);
    const QPainterPath line = dense ? QPainterPath() : vitalsSparklinePath(samples, plot, samples.size(), range);
    const double zeroY = plot.bottom() - (0 - range.first) / (range.second - range.first) * plot.height();

    QPen pen(look.tint, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    fill.setColorAt(0, withScaledAlpha(look.tint, 0.28));
    fill.setColorAt(1, withScaledAlpha(look.tint, 0.02));
    if (dense) {
        // Under two pixels a sample: the device pixel columns' extremes, in straight runs.
        QPolygonF points = vitalsSparklineDensePoints(painter, samples, plot, samples.size(), range);
        painter.setPen(pen);
        vitalsSparklineDrawDense(painter, points);
        points << QPointF(points.last().x(), zeroY) << QPointF(plot.left(), zeroY);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(points);
        return;
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);

    // The area lies over the line, as the chart declares it after the line.
    QPainterPath area = line;
    area.lineTo(line.currentPosition().x(), zeroY);
    area.lineTo(plot.left(), zeroY);
    area.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(area, fill);
}

VitalsDualSparkline::VitalsDualSparkline(QList<double> readSamples, QList<double> writeSamples, QColor readTint,
                                         QColor writeTint, QWidget* parent)
    : QWidget(parent)
    , m_read(std::move(readSamples))
    , m_write(std::move(writeSamples))
    , m_readTint(std::move(readTint))
    , m_writeTint(std::move(writeTint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VitalsDualSparkline::setSamples(QList<double> readSamples, QList<double> writeSamples)
{
    m_read = std::move(readSamples);
    m_write = std::move(writeSamples);
    m_ahead.prepare(look());
    update();
}

void VitalsDualSparkline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_ahead.paint(painter, this, look());
}

void VitalsDualSparkline::paintLook(QPainter& painter, const Look& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = vitalsSparklinePlotRect(look.size);
    const auto range = vitalsSparklineValueRange({look.read, look.write});
    const qsizetype count = std::max(look.read.size(), look.write.size());
    painter.setBrush(Qt::NoBrush);
    const std::pair<const QList<double>*, QColor> lines[] = {{&look.read, look.readTint}, {&look.write, look.writeTint}};
    for (const auto& [samples, tint] : lines) {
        if (samples->size() < 2 || tint.alpha() == 0)
            continue;
        QPen pen(tint, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        if (vitalsSparklineIsDense(count, plot))
            vitalsSparklineDrawDense(painter, vitalsSparklineDensePoints(painter, *samples, plot, count, range));
        else
            painter.drawPath(vitalsSparklinePath(*samples, plot, count, range));
    }
}
