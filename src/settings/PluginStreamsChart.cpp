#include "settings/PluginStreamsChart.h"

#include "design/KavoTheme.h"
#include "design/PolylineDrawing.h"
#include "design/ThemeLookup.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginStreamsLegend.h"

#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPen>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Groups of lines stroked side by side: at most this many, and each of at least this many points
// (a group's own image costs a fill and a copy).
constexpr int kPluginStreamsLayerMaxGroups = 4;
constexpr qsizetype kPluginStreamsLayerPointsPerGroup = 600;

// Runs `work(0)` … `work(count - 1)`, on this thread and on the pool's threads as they come
// free, and returns once all have run. A pool thread that starts late finds nothing left and
// touches nothing but the shared counter.
void pluginStreamsLayerRunGroups(int count, const std::function<void(int)>& work)
{
    struct Shared
    {
        std::atomic<int> next{0};
        QSemaphore done;
        const std::function<void(int)>* work = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    const auto claim = [shared, count] {
        for (int index = shared->next.fetch_add(1); index < count; index = shared->next.fetch_add(1)) {
            (*shared->work)(index);
            shared->done.release();
        }
    };
    for (int helper = 1; helper < count; ++helper)
        QThreadPool::globalInstance()->start(claim);
    claim();
    shared->done.acquire(count);
}

} // namespace

void PluginStreamsChartLayer::strokeLines(QPainter& painter, const QRectF& area, const QList<Line>& lines,
                                          qsizetype from, qsizetype to)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    painter.setBrush(Qt::NoBrush);
    for (qsizetype i = from; i < to; ++i) {
        painter.setPen(lines.at(i).pen);
        PolylineDrawing::drawSegments(painter, lines.at(i).points);
    }
    painter.restore();
}

void PluginStreamsChartLayer::draw(QPainter& painter, const QRectF& area, const QList<Line>& lines)
{
    if (lines.isEmpty())
        return;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) {
        strokeLines(painter, area, lines, 0, lines.size());
        return;
    }
    // Whole device pixels around the plot; the lines keep their place within them, so they are
    // stroked exactly as on the device itself.
    const QRect pixels = device.mapRect(area).toAlignedRect();
    if (pixels.isEmpty())
        return;
    if (!m_valid || device != m_device || area != m_area || m_image.size() != pixels.size())
        stroke(device, pixels, area, lines);
    // One device pixel to one image pixel, whatever the painter's scale.
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.drawImage(pixels.topLeft(), m_image);
    painter.restore();
}

void PluginStreamsChartLayer::stroke(const QTransform& device, const QRect& pixels, const QRectF& area,
                                     const QList<Line>& lines)
{
    m_device = device;
    m_area = area;
    m_valid = true;
    ++m_strokes;
    qsizetype points = 0;
    for (const Line& line : lines)
        points += line.points.size();
    const int groups = int(std::clamp<qsizetype>(
        std::min({points / kPluginStreamsLayerPointsPerGroup, lines.size(), qsizetype(QThread::idealThreadCount()),
                  qsizetype(kPluginStreamsLayerMaxGroups)}),
        1, kPluginStreamsLayerMaxGroups));
    if (m_image.size() != pixels.size())
        m_image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    m_groups.resize(groups - 1);
    for (QImage& image : m_groups) {
        if (image.size() != pixels.size())
            image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    }
    // Each group's image is reached by one thread only.
    std::vector<QImage*> targets{&m_image};
    for (QImage& image : m_groups)
        targets.push_back(&image);
    const QTransform toImage = device * QTransform::fromTranslate(-pixels.left(), -pixels.top());
    pluginStreamsLayerRunGroups(groups, [&](int group) {
        QImage& image = *targets[size_t(group)];
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(toImage);
        strokeLines(painter, area, lines, lines.size() * group / groups, lines.size() * (group + 1) / groups);
    });
    if (groups > 1) {
        QPainter painter(&m_image);
        for (const QImage& image : std::as_const(m_groups))
            painter.drawImage(0, 0, image);
    }
}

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

// The chart's lines over its plot area: each line's points (time in ms, value) are mapped to the
// plot and stroked into the layer once per change of data or geometry, then only copied.
class PluginStreamsPlot
{
public:
    struct Line
    {
        QString name;
        QPen pen;
        QList<QPointF> points; // the samples
    };

    void setPlotArea(const QRectF& area)
    {
        if (area == m_area)
            return;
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

    void paint(QPainter& painter) { m_layer.draw(painter, m_area, m_drawn); }

    int lineStrokes() const { return m_layer.strokes(); }

private:
    void mapLines()
    {
        m_drawn.clear();
        m_layer.invalidate();
        if (m_area.isEmpty() || m_range.width() <= 0 || m_range.height() <= 0)
            return;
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
    }

    QRectF m_area;
    QRectF m_range; // x: time in ms, y: value, bottom-up
    QList<Line> m_lines;
    QList<PluginStreamsChartLayer::Line> m_drawn; // mapped to the plot and thinned
    PluginStreamsChartLayer m_layer;
};

namespace {

constexpr int kPluginChartTimeTicks = 4;
constexpr int kPluginChartValueTicks = 5;
constexpr double kPluginChartTickLength = 5;
constexpr double kPluginChartSpacing = 4;

// `count` evenly spaced values from `from` to `to`, both included.
QList<double> pluginChartTicks(double from, double to, int count)
{
    QList<double> ticks;
    for (int i = 0; i < count; ++i)
        ticks.append(from + (to - from) * i / (count - 1));
    return ticks;
}

// Value labels with as many decimals as their step needs to tell them apart.
QStringList pluginChartValueLabels(const QList<double>& ticks)
{
    const double step = ticks.size() > 1 ? std::abs(ticks.at(1) - ticks.at(0)) : 1;
    const int decimals = step > 0 ? std::clamp(1 - int(std::floor(std::log10(step))), 0, 6) : 0;
    QStringList labels;
    for (const double tick : ticks)
        labels.append(QString::number(tick, 'f', decimals));
    return labels;
}

QFont pluginChartTitleFont(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

PluginChartSeriesLook pluginChartSeriesLook(PluginChartPalette palette, int index)
{
    static const QList<QColor> light{QColor(0x20, 0x9f, 0xdf), QColor(0x99, 0xca, 0x53), QColor(0xf6, 0xa6, 0x25),
                                     QColor(0x6d, 0x5f, 0xd5), QColor(0xbf, 0x59, 0x3e)};
    static const QList<QColor> dark{QColor(0x38, 0xad, 0x6b), QColor(0x3c, 0x84, 0xa7), QColor(0xeb, 0x88, 0x17),
                                    QColor(0x7b, 0x7f, 0x8c), QColor(0xbf, 0x59, 0x3e)};
    const QList<QColor>& colours = palette == PluginChartPalette::Dark ? dark : light;
    const QColor colour = colours.at(std::max(index, 0) % colours.size());
    return {QPen(colour, 2), QPen(), QBrush(colour)};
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
    , m_plot(std::make_unique<PluginStreamsPlot>())
    , m_legend(std::make_unique<PluginStreamsLegend>())
{
    setObjectName(QStringLiteral("PluginStreamsChart"));
    setAccessibleName(tr("Series"));
    setMinimumHeight(kMinimumHeight);
    // An empty chart shows the last minute.
    m_timeTo = double(QDateTime::currentMSecsSinceEpoch());
    m_timeFrom = m_timeTo - 60000;
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(kRedrawIntervalMs);
    connect(m_redrawTimer, &QTimer::timeout, this, &PluginStreamsChart::redrawNow);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
}

PluginStreamsChart::~PluginStreamsChart() = default;

void PluginStreamsChart::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool dark = ThemeLookup::currentAppearance() == KavoAppearance::Dark;
    m_palette = dark ? PluginChartPalette::Dark : PluginChartPalette::Light;
    m_axisLabelColor = theme.ink.secondary;
    m_gridColor = theme.surface.separator;
    m_legend->setStyle(font(), theme.ink.primary);
    // The series are numbered again, in name order, as a chart given them anew would be.
    m_drawnGeneration = ~quint64(0);
    m_plot->setLines({}, QRectF());
    m_seriesIndex.clear();
    m_legendOrder.clear();
    m_legend->showEntries({});
    layoutChart();
    redrawNow();
    update();
}

void PluginStreamsChart::layoutChart()
{
    const QList<double> timeTicks = pluginChartTicks(m_timeFrom, m_timeTo, kPluginChartTimeTicks);
    m_timeLabels.clear();
    for (const double tick : timeTicks)
        m_timeLabels.append(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(tick))).toString(QStringLiteral("HH:mm:ss")));
    m_valueLabels = pluginChartValueLabels(pluginChartTicks(m_valueFrom, m_valueTo, kPluginChartValueTicks));

    const QFontMetricsF labels(font());
    const QFontMetricsF titles(pluginChartTitleFont(font()));
    double valueLabelWidth = 0;
    for (const QString& label : std::as_const(m_valueLabels))
        valueLabelWidth = std::max(valueLabelWidth, labels.horizontalAdvance(label));
    double timeLabelWidth = 0;
    for (const QString& label : std::as_const(m_timeLabels))
        timeLabelWidth = std::max(timeLabelWidth, labels.horizontalAdvance(label));

    const double legendHeight = std::round(m_legend->rowHeight());
    const QRectF whole = rect();
    const double left = kPluginChartSpacing + titles.height() + kPluginChartSpacing + valueLabelWidth + kPluginChartTickLength;
    const double bottom = legendHeight + titles.height() + kPluginChartSpacing + labels.height() + kPluginChartTickLength;
    const double top = std::ceil(labels.height() / 2) + kPluginChartSpacing;
    const double right = std::ceil(timeLabelWidth / 2) + kPluginChartSpacing;
    const QRectF plot(std::round(left), std::round(top), std::max(0.0, std::round(whole.width() - left - right)),
                      std::max(0.0, std::round(whole.height() - top - bottom)));
    m_plotArea = plot;
    m_legend->setArea(QRectF(0, whole.height() - legendHeight, whole.width(), legendHeight));
    m_plot->setPlotArea(m_plotArea);
}

void PluginStreamsChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChart();
}

bool PluginStreamsChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = m_legend->toolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void PluginStreamsChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAxes(painter);
    m_plot->paint(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    m_legend->paint(painter);
}

void PluginStreamsChart::paintAxes(QPainter& painter) const
{
    if (m_plotArea.isEmpty())
        return;
    painter.save();
    const QRectF plot = m_plotArea;
    const QList<double> timeTicks = pluginChartTicks(plot.left(), plot.right(), kPluginChartTimeTicks);
    const QList<double> valueTicks = pluginChartTicks(plot.bottom(), plot.top(), kPluginChartValueTicks);
    // Grid, ticks and the two axis lines on whole pixels.
    painter.setPen(QPen(m_gridColor, 1));
    for (const double x : timeTicks) {
        const double at = std::floor(x) + 0.5;
        painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom() + kPluginChartTickLength));
    }
    for (const double y : valueTicks) {
        const double at = std::floor(y) + 0.5;
        painter.drawLine(QPointF(plot.left() - kPluginChartTickLength, at), QPointF(plot.right(), at));
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_axisLabelColor);
    const QFontMetricsF labels(font());
    for (qsizetype i = 0; i < timeTicks.size() && i < m_timeLabels.size(); ++i) {
        const double width = labels.horizontalAdvance(m_timeLabels.at(i));
        const QRectF box(timeTicks.at(i) - width / 2, plot.bottom() + kPluginChartTickLength, width, labels.height());
        painter.drawText(box, Qt::AlignCenter, m_timeLabels.at(i));
    }
    for (qsizetype i = 0; i < valueTicks.size() && i < m_valueLabels.size(); ++i) {
        const QRectF box(0, valueTicks.at(i) - labels.height() / 2, plot.left() - kPluginChartTickLength - kPluginChartSpacing / 2,
                         labels.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_valueLabels.at(i));
    }
    const QFont titleFont = pluginChartTitleFont(font());
    const QFontMetricsF titles(titleFont);
    painter.setFont(titleFont);
    const QString time = tr("Time");
    painter.drawText(QRectF(plot.left(), plot.bottom() + kPluginChartTickLength + labels.height() + kPluginChartSpacing,
                            plot.width(), titles.height()),
                     Qt::AlignCenter, time);
    painter.translate(kPluginChartSpacing, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), titles.height()), Qt::AlignCenter, tr("Value"));
    painter.restore();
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
    return found == m_seriesIndex.constEnd() ? QPen() : pluginChartSeriesLook(m_palette, *found).line;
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
        m_timeFrom = double(minX);
        m_timeTo = double(maxX);
        const double pad = (maxY - minY) * 0.05;
        m_valueFrom = minY - pad;
        m_valueTo = maxY + pad;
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
        lines.append({name, pluginChartSeriesLook(m_palette, *index).line, points});
    }
    if (legendChanged) {
        QList<PluginStreamsLegend::Entry> entries;
        entries.reserve(m_legendOrder.size());
        for (const QString& name : std::as_const(m_legendOrder)) {
            const PluginChartSeriesLook look = pluginChartSeriesLook(m_palette, m_seriesIndex.value(name));
            entries.append({name, look.markerPen, look.markerBrush});
        }
        m_legend->showEntries(entries);
    }
    m_samples = std::move(samples);
    // Laid out now, once: the axes' labels and the legend's row decide the plot area.
    layoutChart();
    update();
    if (!any) {
        m_plot->setLines(std::move(lines), QRectF());
        return;
    }
    m_plot->setLines(std::move(lines), QRectF(m_timeFrom, m_valueFrom, m_timeTo - m_timeFrom, m_valueTo - m_valueFrom));
}
