#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class PluginDashboardViewModel;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QValueAxis;

// Points through `points` (x ascending) on a centripetal Catmull-Rom curve (alpha 0.5), with
// `stepsPerSegment` points per span; x and y are scaled to their ranges first, so the curve's
// shape does not depend on the units. Fewer than three points come back unchanged.
QList<QPointF> catmullRomPoints(const QList<QPointF>& points, int stepsPerSegment);

// The plug-in home's line chart: every metric sample of the given streams, one line per series
// named "<stream title> · <metric>". Redraws at most 20 times a second.
class PluginStreamsChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 240;
    // Points per span: dense series (their spans a few pixels wide) need fewer to look smooth,
    // and the chart's cost grows with every point it draws.
    static int smoothingSteps(qsizetype samples);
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

private:
    void applyTheme();

    PluginDashboardViewModel* m_model;
    QSet<QString> m_streamIDs;
    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    QHash<QString, QLineSeries*> m_series;
    QHash<QString, QList<QPointF>> m_samples;
    QTimer* m_redrawTimer = nullptr;
    quint64 m_drawnGeneration = ~quint64(0);
};
