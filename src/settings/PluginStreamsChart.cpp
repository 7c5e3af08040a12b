#include "settings/PluginStreamsChart.h"

#include "design/KavoTheme.h"
#include "design/PolylineDrawing.h"
#include "design/ThemeController.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginStreamsChartLayer.h"
#include "settings/PluginStreamsLegend.h"

#include <QDateTime>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

QList<QPointF> catmullRomPoints(const QList<QPointF>& points, int stepsPerSegment)
{
    if (points.size() < 3 || stepsPerSegment < 2)
        return points;
    double minX = points.first().x(), maxX = minX, minY = points.first().y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const double spanX = maxX > minX ? maxX - minX : 1;
    const double spanY = maxY > minY ? maxY - minY : 1;
    const auto norm = [&](const QPointF& p) { return QPointF((p.x() - minX) / spanX, (p.y() - minY) / spanY); };
    const auto back = [&](const QPointF& p) { return QPointF(minX + p.x() * spanX, minY + p.y() * spanY); };
    const auto knot = [](double t, const QPointF& a, const QPointF& b) {
        const double d = std::hypot(b.x() - a.x(), b.y() - a.y());
        return t + std::max(std::sqrt(d), 1e-9); // alpha 0.5
    };

    QList<QPointF> out;
    out.reserve(points.size() * stepsPerSegment);
    const qsizetype last = points.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        const QPointF p1 = norm(points[i]);
        const QPointF p2 = norm(points[i + 1]);
        // The ends repeat their neighbour mirrored, so the curve passes through every sample.
        const QPointF p0 = i > 0 ? norm(points[i - 1]) : p1 * 2 - p2;
        const QPointF p3 = i + 2 <= last ? norm(points[i + 2]) : p2 * 2 - p1;
        const double t0 = 0, t1 = knot(t0, p0, p1), t2 = knot(t1, p1, p2), t3 = knot(t2, p2, p3);
        out.append(points[i]);
        for (int s = 1; s < stepsPerSegment; ++s) {
            const double t = t1 + (t2 - t1) * s / stepsPerSegment;
            const QPointF a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
            const QPointF a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
            const QPointF a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
            const QPointF b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
            const QPointF b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
            const QPointF c = b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
            out.append(back(c));
        }
    }
    out.append(points.last());
    return out;
}

// The chart's lines in one item over its plot area: each line's points (time in ms, value) are
// mapped to the plot and stroked into the layer once per change of data or geometry, then only
// copied.
class PluginStreamsPlot : public QGraphicsItem
{
public:
    struct Line
    {
        QString name;
        QPen pen;
        QList<QPointF> points; // the samples
    };

    explicit PluginStreamsPlot(QGraphicsItem* parent) : QGraphicsItem(parent)
    {
        setAcceptedMouseButtons(Qt::NoButton);
        // With the chart's series: above the grid, below the legend.
        setZValue(4);
    }

    void setPlotArea(const QRectF& area)
    {
        if (area == m_area)
            return;
        prepareGeometryChange();
        m_area = area;
        mapLines();
    }

    void setLines(QList<Line> lines, const QRectF& range)
    {
        m_lines = std::move(lines);
        m_range = range;
        mapLines();
    }

    QHash<QString, QPolygonF> drawnLines() const
    {
        QHash<QString, QPolygonF> lines;
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            lines.insert(m_lines.at(i).name, m_drawn.value(i).points);
        return lines;
    }

    QRectF boundingRect() const override { return m_area; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        m_layer.draw(*painter, m_area, m_drawn);
    }

    int lineStrokes() const { return m_layer.strokes(); }

private:
    void mapLines()
    {
        m_drawn.clear();
        m_layer.invalidate();
        if (m_area.isEmpty() || m_range.width() <= 0 || m_range.height() <= 0) {
            update();
            return;
        }
        const double scaleX = m_area.width() / m_range.width();
        const double scaleY = m_area.height() / m_range.height();
        m_drawn.reserve(m_lines.size());
        for (const Line& line : std::as_const(m_lines)) {
            // Smoothed in the plot's own pixels: a span a few pixels wide needs no points between.
            const QList<QPointF> curve =
                catmullRomPoints(line.points, PluginStreamsChart::smoothingSteps(line.points.size(), m_area.width()));
            QPolygonF mapped;
            mapped.reserve(curve.size());
            for (const QPointF& point : curve)
                mapped.append(QPointF(m_area.left() + (point.x() - m_range.left()) * scaleX,
                                      m_area.bottom() - (point.y() - m_range.top()) * scaleY));
            m_drawn.append({line.pen, PolylineDrawing::pixelColumnPoints(mapped)});
        }
        update();
    }

    QRectF m_area;
    QRectF m_range; // x: time in ms, y: value, bottom-up
    QList<Line> m_lines;
    QList<PluginStreamsChartLayer::Line> m_drawn; // mapped to the plot and thinned
    PluginStreamsChartLayer m_layer;
};

PluginChartSeriesLook pluginChartSeriesLook(QChart::ChartTheme theme, int index)
{
    // The theme's colours repeat; one round of them is kept.
    static QHash<int, QList<PluginChartSeriesLook>> rounds;
    auto found = rounds.find(int(theme));
    if (found == rounds.end()) {
        QChart probe;
        probe.setTheme(theme);
        QList<PluginChartSeriesLook> round;
        for (int i = 0; i < 64; ++i) {
            auto* series = new QLineSeries();
            probe.addSeries(series);
            const QList<QLegendMarker*> markers = probe.legend()->markers(series);
            const PluginChartSeriesLook look{series->pen(), markers.isEmpty() ? QPen() : markers.first()->pen(),
                                             markers.isEmpty() ? QBrush() : markers.first()->brush()};
            if (!round.isEmpty() && look.line == round.first().line)
                break;
            round.append(look);
        }
        found = rounds.insert(int(theme), round);
    }
    return found->at(index % found->size());
}

int PluginStreamsChart::smoothingSteps(qsizetype samples, double plotWidth)
{
    if (samples < 3 || !(plotWidth > 0))
        return 1;
    // About one point every 4 pixels, at most 8 a span.
    const double span = plotWidth / double(samples - 1);
    return std::clamp(int(span / 4), 1, 8);
}

PluginStreamsChart::PluginStreamsChart(PluginDashboardViewModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("PluginStreamsChart"));
    setMinimumHeight(kMinimumHeight);
    m_chart = new QChart();
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->setShowToolTips(true);
    m_timeAxis = new QDateTimeAxis(m_chart);
    m_timeAxis->setTitleText(tr("Time"));
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(4);
    // An empty range lays the axis out without labels, and it keeps that layout once filled.
    const QDateTime now = QDateTime::currentDateTime();
    m_timeAxis->setRange(now.addSecs(-60), now);
    m_valueAxis = new QValueAxis(m_chart);
    m_valueAxis->setTitleText(tr("Value"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_plot = new PluginStreamsPlot(m_chart);
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) { m_plot->setPlotArea(area); });
    m_legend = new PluginStreamsLegend(m_chart);
    m_legend->showEntries({});
    connect(m_chart, &QGraphicsWidget::geometryChanged, this, [this] { m_legend->placeInChart(); });
    m_view = new QChartView(m_chart, this); // the view owns the chart
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setAccessibleName(tr("Series"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(kRedrawIntervalMs);
    connect(m_redrawTimer, &QTimer::timeout, this, &PluginStreamsChart::redrawNow);
    ThemeController::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
}

void PluginStreamsChart::applyTheme()
{
    const KavoTheme theme = ThemeController::currentTheme();
    const bool dark = ThemeController::currentAppearance() == KavoAppearance::Dark;
    m_theme = dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    m_chart->setTheme(m_theme);
    pluginChartSeriesLook(m_theme, 0); // read now, not in the redraw that brings the first series
    m_chart->setBackgroundBrush(Qt::NoBrush);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_view->setBackgroundBrush(Qt::NoBrush);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_chart->legend()->setLabelColor(theme.ink.primary);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_timeAxis), static_cast<QAbstractAxis*>(m_valueAxis)}) {
        axis->setLabelsColor(theme.ink.secondary);
        axis->setTitleBrush(theme.ink.secondary);
        axis->setGridLineColor(theme.surface.separator);
        axis->setLinePenColor(theme.surface.separator);
    }
    // The series are numbered again, in name order, as a chart given them anew would.
    m_drawnGeneration = ~quint64(0);
    m_plot->setLines({}, QRectF());
    m_seriesIndex.clear();
    m_legendOrder.clear();
    m_legend->showEntries({});
    redrawNow();
}

void PluginStreamsChart::setStreamIDs(const QSet<QString>& streamIDs)
{
    if (m_streamIDs == streamIDs)
        return;
    m_streamIDs = streamIDs;
    m_drawnGeneration = ~quint64(0);
    scheduleRedraw();
}

void PluginStreamsChart::scheduleRedraw()
{
    if (!m_redrawTimer->isActive())
        m_redrawTimer->start();
}

QHash<QString, QPolygonF> PluginStreamsChart::drawnLines() const
{
    return m_plot->drawnLines();
}

int PluginStreamsChart::lineStrokes() const
{
    return m_plot->lineStrokes();
}

QPen PluginStreamsChart::seriesPen(const QString& name) const
{
    const auto found = m_seriesIndex.constFind(name);
    return found == m_seriesIndex.constEnd() ? QPen() : pluginChartSeriesLook(m_theme, *found).line;
}

QStringList PluginStreamsChart::seriesNames() const
{
    QStringList names = m_samples.keys();
    names.sort();
    return names;
}

void PluginStreamsChart::redrawNow()
{
    m_redrawTimer->stop();
    if (!m_model || m_model->pointsGeneration() == m_drawnGeneration)
        return;
    m_drawnGeneration = m_model->pointsGeneration();
    // Straight from the model's series (no merged list): one pass over the selected streams.
    QHash<QString, QList<QPointF>> samples;
    QHash<QString, QString> sourceOf; // series text -> the model series that filled it first
    QSet<QString> mixed;              // texts filled by several model series, sorted by time below
    QStringList order;
    double minY = 0, maxY = 0;
    qint64 minX = 0, maxX = 0;
    bool any = false;
    const QHash<QString, PluginMetricSeries>& all = m_model->series();
    for (auto series = all.constBegin(); series != all.constEnd(); ++series) {
        if (!m_streamIDs.contains(series->streamID))
            continue;
        QString name;
        QList<QPointF>* target = nullptr;
        for (const PluginMetricPoint& point : series->points) {
            // A stream renamed part-way continues as a new series.
            if (!target || point.streamTitle.size() + 3 + point.metricName.size() != name.size()
                || !name.startsWith(point.streamTitle) || !name.endsWith(point.metricName)) {
                name = point.streamTitle + QStringLiteral(" · ") + point.metricName;
                auto found = samples.find(name);
                if (found == samples.end()) {
                    found = samples.insert(name, {});
                    order.append(name);
                    sourceOf.insert(name, series.key());
                } else if (sourceOf.value(name) != series.key()) {
                    mixed.insert(name);
                }
                target = &found.value();
            }
            const qint64 x = point.timestamp.toMSecsSinceEpoch();
            target->append(QPointF(double(x), point.value));
            if (!any) {
                minX = maxX = x;
                minY = maxY = point.value;
                any = true;
            } else {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, point.value);
                maxY = std::max(maxY, point.value);
            }
        }
    }
    for (const QString& name : std::as_const(mixed)) {
        QList<QPointF>& points = samples[name];
        std::stable_sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    }
    order.sort(); // steady colours: series are added in name order
    if (any) {
        if (maxX == minX)
            maxX = minX + 1000;
        if (maxY == minY) {
            minY -= 1;
            maxY += 1;
        }
        // Before the legend changes: a value axis whose labels change width lays the whole chart
        // out at once, legend included, so it should meet the legend it had.
        m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(minX), QDateTime::fromMSecsSinceEpoch(maxX));
        const double pad = (maxY - minY) * 0.05;
        m_valueAxis->setRange(minY - pad, maxY + pad);
    }
    QList<PluginStreamsPlot::Line> lines;
    lines.reserve(order.size());
    bool legendChanged = false;
    for (auto it = m_seriesIndex.begin(); it != m_seriesIndex.end();) {
        if (!samples.contains(it.key())) {
            m_legendOrder.removeOne(it.key());
            it = m_seriesIndex.erase(it);
            legendChanged = true;
        } else {
            ++it;
        }
    }
    for (const QString& name : std::as_const(order)) {
        auto index = m_seriesIndex.find(name);
        if (index == m_seriesIndex.end()) {
            // The lowest number no shown series has.
            QList<bool> taken(m_seriesIndex.size() + 1, false);
            for (const int used : std::as_const(m_seriesIndex)) {
                if (used < taken.size())
                    taken[used] = true;
            }
            index = m_seriesIndex.insert(name, int(std::find(taken.cbegin(), taken.cend(), false) - taken.cbegin()));
            m_legendOrder.append(name);
            legendChanged = true;
        }
        const QList<QPointF>& points = samples[name];
        lines.append({name, pluginChartSeriesLook(m_theme, *index).line, points});
    }
    // Laid out now, once, rather than over the posted layout requests.
    if (legendChanged) {
        QList<PluginStreamsLegend::Entry> entries;
        entries.reserve(m_legendOrder.size());
        for (const QString& name : std::as_const(m_legendOrder)) {
            const PluginChartSeriesLook look = pluginChartSeriesLook(m_theme, m_seriesIndex.value(name));
            entries.append({name, look.markerPen, look.markerBrush});
        }
        m_legend->showEntries(entries);
        m_chart->layout()->activate();
    }
    m_samples = std::move(samples);
    if (!any) {
        m_plot->setLines(std::move(lines), QRectF());
        return;
    }
    // The axes' own ranges, as the chart maps them.
    const double fromX = double(m_timeAxis->min().toMSecsSinceEpoch());
    const double toX = double(m_timeAxis->max().toMSecsSinceEpoch());
    m_plot->setLines(std::move(lines), QRectF(fromX, m_valueAxis->min(), toX - fromX, m_valueAxis->max() - m_valueAxis->min()));
    m_plot->setPlotArea(m_chart->plotArea());
}
