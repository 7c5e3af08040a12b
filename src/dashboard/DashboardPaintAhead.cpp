#include "dashboard/DashboardPaintAhead.h"

#include "dashboard/DashboardPaintPool.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// A device larger than this (a whole window's backing store) is painted on directly: the copy
// painted ahead spans the device, so that its pixels keep their device coordinates.
constexpr qint64 kPaintAheadDevicePixels = 1024 * 1024;

} // namespace

QImage DashboardPaintAheadPixels::pixelsAt(QPainter& painter, const QRect& rect)
{
    QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    QImage pixels;
    if (device && device->devType() == QInternal::Pixmap)
        pixels = static_cast<const QPixmap*>(device)->copy(rect).toImage();
    else if (device && device->devType() == QInternal::Image)
        pixels = static_cast<const QImage*>(device)->copy(rect);
    pixels.setDevicePixelRatio(1);
    return pixels;
}

bool DashboardPaintAheadPixels::fitsDevice(const Under& under)
{
    return QRect(QPoint(0, 0), under.deviceSize).contains(under.rect)
        && qint64(under.deviceSize.width()) * under.deviceSize.height() <= kPaintAheadDevicePixels;
}

std::optional<DashboardPaintAheadPixels::Under> DashboardPaintAheadPixels::underOf(QPainter& painter,
                                                                                   const QWidget* widget)
{
    QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.hasClipping())
        return std::nullopt;
    Under under;
    under.device = painter.deviceTransform();
    if (under.device.type() > QTransform::TxScale)
        return std::nullopt;
    // Whole device pixels only: a copy then lands exactly where the paint would.
    const QRectF mapped = under.device.mapRect(QRectF(widget->rect()));
    under.rect = mapped.toAlignedRect();
    if (QRectF(under.rect) != mapped || under.rect.isEmpty())
        return std::nullopt;
    // A paint of part of the widget leaves the rest as it was.
    const QRegion painted = engine->systemClip();
    if (!painted.isEmpty() && !(QRegion(under.rect) - painted).isEmpty())
        return std::nullopt;
    if (device->devType() == QInternal::Pixmap)
        under.deviceSize = static_cast<const QPixmap*>(device)->size();
    else if (device->devType() == QInternal::Image)
        under.deviceSize = static_cast<const QImage*>(device)->size();
    else
        return std::nullopt;
    if (!fitsDevice(under))
        return std::nullopt;
    under.pixels = pixelsAt(painter, under.rect);
    if (under.pixels.isNull())
        return std::nullopt;
    return under;
}

std::optional<DashboardPaintAheadPixels::Under> DashboardPaintAheadPixels::underOn(const QImage& backdrop, QPoint at,
                                                                                   QSize size)
{
    if (backdrop.isNull())
        return std::nullopt;
    const qreal ratio = backdrop.devicePixelRatio();
    Under under;
    under.device = QTransform::fromScale(ratio, ratio).translate(at.x(), at.y());
    const QRectF mapped = under.device.mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
    under.rect = mapped.toAlignedRect();
    under.deviceSize = backdrop.size();
    if (QRectF(under.rect) != mapped || under.rect.isEmpty() || !fitsDevice(under))
        return std::nullopt;
    under.pixels = backdrop.copy(under.rect);
    under.pixels.setDevicePixelRatio(1);
    return under;
}

QImage DashboardPaintAheadPixels::paintOver(const Under& under, const Content& content)
{
    // The device's size and transform, so every pixel is painted as on the device itself; only
    // the widget's rectangle is filled, painted and read back.
    QImage canvas(under.deviceSize, under.pixels.format());
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(under.rect.topLeft(), under.pixels);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(under.rect);
    painter.setTransform(under.device);
    // Whole, as the GUI thread paints it: a chart's cost is in rasterising its lines, which a
    // band's clip does not cut, so bands would only paint it again once per band.
    content(painter);
    painter.end();
    return canvas.copy(under.rect);
}

void DashboardPaintAheadPixels::startAhead(Content content)
{
    m_kept = QFuture<Kept>();
    m_preparedOn.reset();
    if (!m_lastUnder)
        return;
    ++m_preparedCount;
    m_kept = QtConcurrent::run(DashboardPaintPool::instance(), [under = *m_lastUnder, content = std::move(content)] {
        return Kept{under, paintOver(under, content)};
    });
}

void DashboardPaintAheadPixels::startAheadOn(Backdrop backdrop, QPoint at, QSize size, Content content)
{
    ++m_preparedCount;
    m_preparedOn = std::pair(at, size);
    m_kept = QtConcurrent::run(DashboardPaintPool::instance(), [backdrop = std::move(backdrop), at, size, content = std::move(content)] {
        const std::optional<Under> under = underOn(backdrop(), at, size);
        return under ? Kept{under, paintOver(*under, content)} : Kept{};
    });
}

bool DashboardPaintAheadPixels::copyKept(QPainter& painter, const QWidget* widget, bool current)
{
    m_lastUnder = underOf(painter, widget);
    if (!current || !m_lastUnder || !m_kept.isValid())
        return false;
    // Waits for a paint still running; one not started yet runs here.
    m_kept.waitForFinished();
    if (m_kept.resultCount() == 0)
        return false;
    const Kept kept = m_kept.result();
    if (!kept.under || !(*m_lastUnder == *kept.under) || kept.pixels.size() != m_lastUnder->rect.size())
        return false;
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_lastUnder->rect.topLeft(), kept.pixels);
    painter.restore();
    ++m_copiedCount;
    return true;
}

void DashboardPaintAheadPixels::keepPainted(QPainter& painter)
{
    m_preparedOn.reset();
    m_kept = m_lastUnder ? QtFuture::makeReadyFuture(Kept{m_lastUnder, pixelsAt(painter, m_lastUnder->rect)})
                         : QFuture<Kept>();
}
