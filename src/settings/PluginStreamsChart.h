#pragma once

#include <QBrush>
#include <QHash>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtCharts/QChart>

class PluginDashboardViewModel;
class PluginStreamsLegend;
class PluginStreamsPlot;
class QChartView;
class QDateTimeAxis;
class QTimer;
class QValueAxis;

// Points through `points` (x ascending) on a centripetal Catmull-Rom curve (alpha 0.5), with
// `stepsPerSegment` points per span; x and y are scaled to their ranges first, so the curve's
// shape does not depend on the units. Fewer than three points come back unchanged.
QList<QPointF> catmullRomPoints(const QList<QPointF>& points, int stepsPerSegment);

// What Qt Charts' `theme` gives the line series it numbers `index` (a chart numbers its series
// from 0, each new one with the lowest number free) and that series' legend marker: read once
// per theme from a chart of its own, so the plug-in chart needs no series of its own.
struct PluginChartSeriesLook
{
    QPen line;
    QPen markerPen;
    QBrush markerBrush;
};
PluginChartSeriesLook pluginChartSeriesLook(QChart::ChartTheme theme, int index);

// The plug-in home's line chart: every metric sample of the given streams, one line per series
// named "<stream title> · <metric>". Redraws at most 20 times a second. Qt Charts draws the
// axes and grid, and its theme gives each series its colour; the lines themselves are drawn in
// one item over the plot area, so a redraw costs no per-point work inside Qt Charts, and the
// legend in another, laid out as Qt Charts lays out its own but far faster.
class PluginStreamsChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 240;
    // Points per span for a line of `samples` across a plot `plotWidth` pixels wide: a span
    // only a few pixels wide looks smooth without any, and each point costs the drawing.
    static int smoothingSteps(qsizetype samples, double plotWidth);
    static constexpr int kRedrawIntervalMs = 50;

    explicit PluginStreamsChart(PluginDashboardViewModel* model, QWidget* parent = nullptr);

    void setStreamIDs(const QSet<QString>& streamIDs);
    // Asks for a redraw; several asks within one interval make one redraw.
    void scheduleRedraw();
    void redrawNow();

    QStringList seriesNames() const;
    // The samples (not the smoothed points) of one series, for tests.
    QList<QPointF> seriesSamples(const QString& name) const { return m_samples.value(name); }
    QChart* chart() const { return m_chart; }
    // The pen a series' line is drawn with, for tests.
    QPen seriesPen(const QString& name) const;
    PluginStreamsLegend* legend() const { return m_legend; }
    // The lines as drawn, in the plot area's coordinates, by series name.
    QHash<QString, QPolygonF> drawnLines() const;
    // How many times the lines were stroked into their cached image, for tests.
    int lineStrokes() const;

private:
    void applyTheme();

    PluginDashboardViewModel* m_model;
    QSet<QString> m_streamIDs;
    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    // Each shown series' number in the theme's colours, and the legend's order of them.
    QHash<QString, int> m_seriesIndex;
    QStringList m_legendOrder;
    QChart::ChartTheme m_theme = QChart::ChartThemeLight;
    PluginStreamsPlot* m_plot = nullptr;     // owned by the chart
    PluginStreamsLegend* m_legend = nullptr; // owned by the chart
    QHash<QString, QList<QPointF>> m_samples;
    QTimer* m_redrawTimer = nullptr;
    quint64 m_drawnGeneration = ~quint64(0);
};
