#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

#include <utility>

// The value range a sparkline plots: it covers every sample of every series and zero.
std::pair<double, double> vitalsSparklineValueRange(const QList<QList<double>>& series);
// The samples as points in `plot`, index i at x = i over `indexCount` slots.
QPolygonF vitalsSparklinePoints(const QList<double>& samples, const QRectF& plot, qsizetype indexCount,
                                std::pair<double, double> valueRange);
// More than one sample every two pixels: drawn as straight runs through the pixel columns'
// extremes, where smoothing would not show.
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
    void setSamples(QList<double> samples);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_samples;
    QColor m_tint;
};

// Two histories as two lines on one scale (read and write, down and up, CPU and GPU); a fully
// transparent tint hides the second line.
class VitalsDualSparkline : public QWidget
{
    Q_OBJECT
public:
    VitalsDualSparkline(QList<double> readSamples, QList<double> writeSamples, QColor readTint, QColor writeTint,
                        QWidget* parent = nullptr);

    void setSamples(QList<double> readSamples, QList<double> writeSamples);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_read;
    QList<double> m_write;
    QColor m_readTint;
    QColor m_writeTint;
};
