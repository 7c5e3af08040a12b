#pragma once

#include "dashboard/DashboardPaintAhead.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <utility>

// Where a sparkline of `size` plots: inset so that the round caps stay inside.
QRectF vitalsSparklinePlotRect(const QSize& size);
// The value range a sparkline plots: it covers every sample of every series and zero.
std::pair<double, double> vitalsSparklineValueRange(const QList<QList<double>>& series);
// The samples as points in `plot`, index i at x = i over `indexCount` slots.
QPolygonF vitalsSparklinePoints(const QList<double>& samples, const QRectF& plot, qsizetype indexCount,
                                std::pair<double, double> valueRange);
// More than one sample every two pixels: drawn as straight runs through the device pixel
// columns' extremes, bevelled, where smoothing would not show.
bool vitalsSparklineIsDense(qsizetype indexCount, const QRectF& plot);
// A smoothed line (centripetal Catmull-Rom) through the samples, index i at x = i, mapped into
// `plot` over `indexCount` slots and the value range; empty below two samples.
QPainterPath vitalsSparklinePath(const QList<double>& samples, const QRectF& plot, qsizetype indexCount,
                                 std::pair<double, double> valueRange);

// One vital's recent history: a line over an area fading downwards, with no chrome. It draws the
// samples as given, oldest first, and fills whatever frame the host gives it.
class VitalsSparkline : public QWidget
{
    Q_OBJECT
public:
    VitalsSparkline(QList<double> samples, QColor tint, QWidget* parent = nullptr);

    const QList<double>& samples() const { return m_samples; }
    // New samples, painted ahead on the thread pool (see DashboardPaintAhead).
    void setSamples(QList<double> samples);
    const DashboardPaintAheadPixels& paintAhead() const { return m_ahead; }
    DashboardPaintAheadPixels& paintAhead() { return m_ahead; }
    // Before its first paint: painted ahead over `backdrop`, its host's layer, with this chart at `at` on it.
    void prepareFirstPaintOn(DashboardPaintAheadPixels::Backdrop backdrop, QPoint at)
    {
        m_ahead.prepareOn(look(), std::move(backdrop), at, size());
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look
    {
        QList<double> samples;
        QColor tint;
        QSize size;
        bool operator==(const Look&) const = default;
    };
    Look look() const { return {m_samples, m_tint, size()}; }
    static void paintLook(QPainter& painter, const Look& look);

    QList<double> m_samples;
    QColor m_tint;
    DashboardPaintAhead<Look> m_ahead{&VitalsSparkline::paintLook};
};

// Two histories as two lines on one scale (read and write, down and up, CPU and GPU); a fully
// transparent tint hides the second line.
class VitalsDualSparkline : public QWidget
{
    Q_OBJECT
public:
    VitalsDualSparkline(QList<double> readSamples, QList<double> writeSamples, QColor readTint, QColor writeTint,
                        QWidget* parent = nullptr);

    // New samples, painted ahead on the thread pool (see DashboardPaintAhead).
    void setSamples(QList<double> readSamples, QList<double> writeSamples);
    const DashboardPaintAheadPixels& paintAhead() const { return m_ahead; }
    DashboardPaintAheadPixels& paintAhead() { return m_ahead; }
    // Before its first paint: painted ahead over `backdrop`, its host's layer, with this chart at `at` on it.
    void prepareFirstPaintOn(DashboardPaintAheadPixels::Backdrop backdrop, QPoint at)
    {
        m_ahead.prepareOn(look(), std::move(backdrop), at, size());
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look
    {
        QList<double> read;
        QList<double> write;
        QColor readTint;
        QColor writeTint;
        QSize size;
        bool operator==(const Look&) const = default;
    };
    Look look() const { return {m_read, m_write, m_readTint, m_writeTint, size()}; }
    static void paintLook(QPainter& painter, const Look& look);

    QList<double> m_read;
    QList<double> m_write;
    QColor m_readTint;
    QColor m_writeTint;
    DashboardPaintAhead<Look> m_ahead{&VitalsDualSparkline::paintLook};
};
