#pragma once

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QWidget>

#include <memory>

class PluginDashboardViewModel;
class PluginStreamsLegend;
class PluginStreamsPlot;
class QPainter;
class QTimer;

// The plug-in chart's lines, stroked into an image at device size only when they or the plot
// change and copied on every paint. A frame of steep lines costs the rasterizer far more than the
// rest of the chart, so the lines are stroked in a few groups side by side on the thread pool,
// each group into an image of its own, laid over each other in the lines' order.
class PluginStreamsChartLayer
{
public:
    struct Line
    {
        QPen pen;
        QPolygonF points; // in the painter's coordinates
    };

    // The lines changed: the next draw strokes them again.
    void invalidate() { m_valid = false; }

    // Draws `lines`, clipped to `area`, antialiased, as one stroke of each in order would. A
    // painter that rotates or shears strokes them directly.
    void draw(QPainter& painter, const QRectF& area, const QList<Line>& lines);

    // How many times the lines were stroked into the image, for tests.
    int strokes() const { return m_strokes; }

    // Strokes `lines` with `painter` as `draw` does, without the image.
    static void strokeLines(QPainter& painter, const QRectF& area, const QList<Line>& lines, qsizetype from,
                            qsizetype to);

private:
    void stroke(const QTransform& device, const QRect& pixels, const QRectF& area, const QList<Line>& lines);

    QImage m_image;
    QList<QImage> m_groups; // the images of the groups after the first, kept for the next stroke
    QTransform m_device;
    QRectF m_area;
    bool m_valid = false;
    int m_strokes = 0;
};

// Points through `points` (x ascending) on a centripetal Catmull-Rom curve (alpha 0.5), with
// `stepsPerSegment` points per span; x and y are scaled to their ranges first, so the curve's
// shape does not depend on the units. Fewer than three points come back unchanged.
QList<QPointF> catmullRomPoints(const QList<QPointF>& points, int stepsPerSegment);

// The series colours of the light and the dark appearance.
enum class PluginChartPalette { Light, Dark };

// The look of the series numbered `index` (the chart numbers its series from 0, each new one with
// the lowest number free) and of its legend marker; the palette's colours repeat.
struct PluginChartSeriesLook
{
    QPen line;
    QPen markerPen;
    QBrush markerBrush;
};
PluginChartSeriesLook pluginChartSeriesLook(PluginChartPalette palette, int index);

// The plug-in home's line chart: every metric sample of the given streams, one line per series
// named "<stream title> · <metric>", over a time axis and a value axis with their grid, and a
// legend row below. Redraws at most 20 times a second. The lines are stroked into a layer once
// per change of data or geometry, so a repaint costs no per-point work.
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
    ~PluginStreamsChart() override;

    void setStreamIDs(const QSet<QString>& streamIDs);
    // Asks for a redraw; several asks within one interval make one redraw.
    void scheduleRedraw();
    void redrawNow();

    QStringList seriesNames() const;
    // The samples (not the smoothed points) of one series, for tests.
    QList<QPointF> seriesSamples(const QString& name) const { return m_samples.value(name); }
    // The pen a series' line is drawn with, for tests.
    QPen seriesPen(const QString& name) const;
    PluginStreamsLegend* legend() const { return m_legend.get(); }
    // Where the lines are drawn, inside the axes.
    QRectF plotArea() const { return m_plotArea; }
    // The lines as drawn, in the chart's coordinates, by series name.
    QHash<QString, QPolygonF> drawnLines() const;
    // How many times the lines were stroked into their cached image, for tests.
    int lineStrokes() const;
    // The axes' tick labels as drawn, for tests.
    QStringList timeLabels() const { return m_timeLabels; }
    QStringList valueLabels() const { return m_valueLabels; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    // The axes' labels for their ranges, then the plot area and the legend row around them.
    void layoutChart();
    void paintAxes(QPainter& painter) const;

    PluginDashboardViewModel* m_model;
    QSet<QString> m_streamIDs;
    // Each shown series' number in the palette, and the legend's order of them.
    QHash<QString, int> m_seriesIndex;
    QStringList m_legendOrder;
    PluginChartPalette m_palette = PluginChartPalette::Light;
    std::unique_ptr<PluginStreamsPlot> m_plot;
    std::unique_ptr<PluginStreamsLegend> m_legend;
    QHash<QString, QList<QPointF>> m_samples;
    QTimer* m_redrawTimer = nullptr;
    quint64 m_drawnGeneration = ~quint64(0);

    // The axes: time in ms since the epoch, and values, with their tick labels.
    double m_timeFrom = 0;
    double m_timeTo = 0;
    double m_valueFrom = 0;
    double m_valueTo = 1;
    QStringList m_timeLabels;
    QStringList m_valueLabels;
    QRectF m_plotArea;
    QColor m_axisLabelColor;
    QColor m_gridColor;
};
