#include "dashboard/DashboardCardShadow.h"

#include <QCache>
#include <QList>
#include <QEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

// Qt's blur, exported by QtWidgets: the one its drop-shadow filter uses, so the kept shadow is
// the very one Qt would draw.
QT_BEGIN_NAMESPACE
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                          int transposed);
QT_END_NAMESPACE

namespace {

// The blurred shadow of one rounded rectangle, painted at the device's pixel ratio. Along an axis
// longer than twice `margin` (points) the tile is short, and its middle pixel, where the blur is
// flat, is stretched to the card's length: cards of one look share it whatever their sizes.
struct DashboardShadowTile
{
    QImage image;
    int pad = 0;
    int margin = 0;
    bool stretchX = false;
    bool stretchY = false;
};

const DashboardShadowTile& dashboardShadowTile(QSize card, qreal ratio, qreal cornerRadius, qreal blur,
                                               const QColor& color, bool* blurred)
{
    static QCache<QString, DashboardShadowTile> tiles(64);
    // The blur's tail fades below one step of alpha within three radii.
    const int margin = int(std::ceil(cornerRadius)) + int(std::ceil(3 * blur)) + 2;
    const bool stretchX = card.width() > 2 * margin + 1;
    const bool stretchY = card.height() > 2 * margin + 1;
    const QSize shape(stretchX ? 2 * margin + 1 : card.width(), stretchY ? 2 * margin + 1 : card.height());
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(ratio)
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba(), 0, 16);
    *blurred = false;
    if (const DashboardShadowTile* tile = tiles.object(key))
        return *tile;
    auto* tile = new DashboardShadowTile;
    tile->pad = int(std::ceil(blur));
    tile->margin = margin;
    tile->stretchX = stretchX;
    tile->stretchY = stretchY;
    const QSize points = shape + QSize(2 * tile->pad, 2 * tile->pad);
    QImage filled(QSize(int(std::ceil(points.width() * ratio)), int(std::ceil(points.height() * ratio))),
                  QImage::Format_ARGB32_Premultiplied);
    filled.fill(0);
    {
        QPainter painter(&filled);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.scale(ratio, ratio);
        painter.drawRoundedRect(QRectF(QPointF(tile->pad, tile->pad), QSizeF(shape)).adjusted(0.25, 0.25, -0.25, -0.25),
                                cornerRadius, cornerRadius);
    }
    tile->image = QImage(filled.size(), QImage::Format_ARGB32_Premultiplied);
    tile->image.fill(0);
    QPainter painter(&tile->image);
    qt_blurImage(&painter, filled, blur * ratio, false, true, 0);
    painter.end();
    painter.begin(&tile->image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tile->image.rect(), color);
    painter.end();
    tile->image.setDevicePixelRatio(ratio);
    *blurred = true;
    tiles.insert(key, tile);
    return *tiles.object(key);
}

// The three spans of one axis, in the tile's pixels (source) and the painter's points (target).
struct DashboardShadowSpans
{
    qreal source[4];
    qreal target[4];
};

DashboardShadowSpans dashboardShadowSpans(qreal start, qreal length, qreal ratio, int tilePixels, int edge, bool stretch)
{
    if (!stretch)
        return {{0, 0, 0, qreal(tilePixels)}, {start, start, start, start + length}};
    const qreal edgePixels = std::round(edge * ratio);
    return {{0, edgePixels, edgePixels + 1, qreal(tilePixels)},
            {start, start + edge, start + length - edge, start + length}};
}

// Where each pixel of a stretched axis comes from in the tile, when every span of the axis lies on
// whole pixels: the edges copied one to one, the middle pixel repeated. Empty when a span does not
// (a fractional pixel ratio), and the tile is then drawn scaled.
QList<int> dashboardShadowPixelMap(const DashboardShadowSpans& spans, qreal ratio, int pixels)
{
    qreal target[4];
    for (int i = 0; i < 4; ++i) {
        target[i] = spans.target[i] * ratio;
        if (target[i] != std::round(target[i]))
            return {};
    }
    if (int(target[3]) != pixels)
        return {};
    QList<int> map;
    map.reserve(pixels);
    for (int span = 0; span < 3; ++span) {
        const int from = int(spans.source[span]);
        const int sourceLength = int(spans.source[span + 1]) - from;
        const int targetLength = int(target[span + 1]) - int(target[span]);
        if (targetLength == 0)
            continue;
        if (sourceLength == targetLength) {
            for (int i = 0; i < targetLength; ++i)
                map.append(from + i);
        } else if (sourceLength == 1) {
            map.insert(map.size(), targetLength, from);
        } else {
            return {};
        }
    }
    return map;
}

// The tile's pixels copied to their places, as drawing its pieces would leave them.
QImage dashboardShadowByMaps(const QImage& tile, const QList<int>& xs, const QList<int>& ys)
{
    QImage image(int(xs.size()), int(ys.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ys.size(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(tile.constScanLine(ys[y]));
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < xs.size(); ++x)
            target[x] = source[xs[x]];
    }
    return image;
}

// A shaped card's whole shadow, the shared tile stretched to the card. Kept for the cards of one
// look and size: the gauge cards, made again on every change of look, come back at the same sizes.
QImage dashboardStretchedShadow(QSize card, qreal ratio, qreal cornerRadius, qreal blur, const QColor& color,
                                bool* blurred)
{
    static QCache<QString, QImage> stretched(16);
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(ratio)
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba(), 0, 16);
    *blurred = false;
    if (const QImage* kept = stretched.object(key))
        return *kept;
    const DashboardShadowTile& tile = dashboardShadowTile(card, ratio, cornerRadius, blur, color, blurred);
    const QSize points = card + QSize(2 * tile.pad, 2 * tile.pad);
    const QSize pixels(int(std::ceil(points.width() * ratio)), int(std::ceil(points.height() * ratio)));
    const int edge = tile.pad + tile.margin;
    const DashboardShadowSpans xs = dashboardShadowSpans(0, points.width(), ratio, tile.image.width(), edge, tile.stretchX);
    const DashboardShadowSpans ys = dashboardShadowSpans(0, points.height(), ratio, tile.image.height(), edge, tile.stretchY);
    const QList<int> columns = dashboardShadowPixelMap(xs, ratio, pixels.width());
    const QList<int> rows = dashboardShadowPixelMap(ys, ratio, pixels.height());
    QImage image;
    if (!columns.isEmpty() && !rows.isEmpty()) {
        image = dashboardShadowByMaps(tile.image, columns, rows);
    } else {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(0);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF source(QPointF(xs.source[column], ys.source[row]), QPointF(xs.source[column + 1], ys.source[row + 1]));
                if (source.isEmpty())
                    continue;
                const QRectF target(QPointF(xs.target[column], ys.target[row]), QPointF(xs.target[column + 1], ys.target[row + 1]));
                painter.drawImage(target, tile.image, source);
            }
        }
    }
    image.setDevicePixelRatio(ratio);
    stretched.insert(key, new QImage(image));
    return image;
}

} // namespace

void DashboardCardShadow::setCardShape(qreal cornerRadius, std::function<qreal()> fillOpacity)
{
    m_cornerRadius = cornerRadius;
    m_fillOpacity = std::move(fillOpacity);
    update();
}

void DashboardCardShadow::drawShapeShadow(QPainter* painter, const QSize& card, qreal ratio)
{
    QColor shade = color();
    shade.setAlphaF(shade.alphaF() * std::clamp(m_fillOpacity(), 0.0, 1.0));
    if (shade.alpha() == 0 || card.isEmpty())
        return;
    const int pad = int(std::ceil(blurRadius()));
    // The shared tile stretched to this card once, so that a repaint draws one image.
    if (m_shapeShadow.isNull() || m_shapeCard != card || m_shapeRatio != ratio || m_shapeShade != shade
        || m_shapeBlur != blurRadius()) {
        bool blurred = false;
        m_shapeShadow = dashboardStretchedShadow(card, ratio, m_cornerRadius, blurRadius(), shade, &blurred);
        if (blurred)
            ++m_blurCount;
        m_shapeCard = card;
        m_shapeRatio = ratio;
        m_shapeShade = shade;
        m_shapeBlur = blurRadius();
    }
    painter->drawImage(offset() - QPointF(pad, pad), m_shapeShadow);
}

QImage DashboardCardShadow::makeShadow(const QPixmap& source) const
{
    // The source's alpha moved by the offset, blurred, then filled with the shadow colour.
    QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
    moved.setDevicePixelRatio(source.devicePixelRatio());
    moved.fill(0);
    QPainter movedPainter(&moved);
    movedPainter.setCompositionMode(QPainter::CompositionMode_Source);
    movedPainter.drawPixmap(offset(), source);
    movedPainter.end();

    QImage shadow(moved.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(source.devicePixelRatio());
    shadow.fill(0);
    QPainter shadowPainter(&shadow);
    qt_blurImage(&shadowPainter, moved, blurRadius(), false, true, 0);
    shadowPainter.end();

    shadowPainter.begin(&shadow);
    shadowPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    shadowPainter.fillRect(shadow.rect(), color());
    shadowPainter.end();
    return shadow;
}

bool DashboardCardShadow::keptSourceIsCurrent(const QWidget* widget, const QPainter* painter) const
{
    // Qt keeps every source pixmap it makes in QPixmapCache and drops it there as soon as the
    // card or anything in it calls update() (or the cache needs the room). Once dropped, the
    // copy kept here is the only one left. A hidden card updates nothing, so it never counts.
    if (m_keptSource.isNull() || m_keptSource.isDetached() || !widget || !widget->isVisible())
        return false;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    return painter->worldTransform() == m_keptTransform && ratio == m_keptRatio;
}

void DashboardCardShadow::watch(QWidget* widget)
{
    if (m_watched == widget)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = widget;
    if (widget)
        widget->installEventFilter(this);
}

bool DashboardCardShadow::eventFilter(QObject* watched, QEvent* event)
{
    // Updates made while the card was off screen reached nothing: paint it afresh when it shows.
    if (watched == m_watched && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_keptSource = QPixmap();
    return QGraphicsDropShadowEffect::eventFilter(watched, event);
}

void DashboardCardShadow::draw(QPainter* painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(parent());
    if (widget && widget->graphicsEffect() != this)
        widget = nullptr;
    watch(widget);
    // Device coordinates, as Qt's effect does, so nothing is scaled.
    const bool rendered = !keptSourceIsCurrent(widget, painter);
    if (rendered) {
        m_keptSource = QPixmap();
        // A shaped card's shadow is not blurred from the source, which then needs no room for it.
        m_keptSource = sourcePixmap(Qt::DeviceCoordinates, &m_keptOffset,
                                    m_fillOpacity ? NoPad : PadToEffectiveBoundingRect);
        m_keptTransform = painter->worldTransform();
        m_keptRatio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        ++m_renderCount;
    }
    const QPixmap& source = m_keptSource;
    if (source.isNull())
        return;
    const QTransform restore = painter->worldTransform();
    if (widget && m_fillOpacity) {
        // In the card's own points: the shared shadow, then the card as kept.
        drawShapeShadow(painter, widget->size(), m_keptRatio);
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(QPointF(m_keptOffset), source, QRectF());
        painter->setWorldTransform(restore);
        return;
    }
    if (m_shadow.isNull() || color() != m_shadowColor || offset() != m_shadowOffset || blurRadius() != m_shadowRadius
        || (rendered && (source.devicePixelRatio() != m_sourceRatio || source.toImage() != m_source))) {
        m_shadow = makeShadow(source);
        m_source = source.toImage();
        m_sourceRatio = source.devicePixelRatio();
        m_shadowColor = color();
        m_shadowOffset = offset();
        m_shadowRadius = blurRadius();
        ++m_blurCount;
    }
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(m_keptOffset), m_shadow);
    painter->drawPixmap(QPointF(m_keptOffset), source, QRectF());
    painter->setWorldTransform(restore);
}
