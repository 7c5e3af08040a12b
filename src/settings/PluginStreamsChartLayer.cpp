#include "settings/PluginStreamsChartLayer.h"

#include "design/PolylineDrawing.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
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
