#include "dashboard/DashboardCardShadow.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

// Qt's blur, exported by QtWidgets: the one its drop-shadow filter uses, so the kept shadow is
// the very one Qt would draw.
QT_BEGIN_NAMESPACE
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                          int transposed);
QT_END_NAMESPACE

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

QPixmap DashboardCardShadow::renderSource(QPainter* painter, QPoint* at)
{
    auto* widget = qobject_cast<QWidget*>(parent());
    if (!widget || widget->graphicsEffect() != this)
        return sourcePixmap(Qt::DeviceCoordinates, at, PadToEffectiveBoundingRect);
    // What sourcePixmap(DeviceCoordinates, PadToEffectiveBoundingRect) paints, into a pixmap kept
    // from one paint to the next instead of a new one each time.
    const QTransform& transform = painter->worldTransform();
    const QRect effectRect = boundingRectFor(transform.mapRect(QRectF(widget->rect()))).toAlignedRect();
    *at = effectRect.topLeft();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QSize size = effectRect.size() * ratio;
    if (m_buffer.size() != size || m_buffer.devicePixelRatio() != ratio) {
        m_buffer = QPixmap(size);
        m_buffer.setDevicePixelRatio(ratio);
    }
    m_buffer.fill(Qt::transparent);
    widget->render(&m_buffer, transform.map(QPoint()) - effectRect.topLeft(), QRegion(), QWidget::DrawChildren);
    return m_buffer;
}

void DashboardCardShadow::draw(QPainter* painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    // Device coordinates, as Qt's effect does, so nothing is scaled.
    QPoint at;
    const QPixmap source = renderSource(painter, &at);
    if (source.isNull())
        return;
    {
        const QImage pixels = source.toImage();
        if (m_shadow.isNull() || pixels != m_source || source.devicePixelRatio() != m_sourceRatio
            || color() != m_shadowColor || offset() != m_shadowOffset || blurRadius() != m_shadowRadius) {
            m_shadow = makeShadow(source);
            // A copy: the kept source pixmap is painted again in place.
            m_source = pixels.copy();
            m_sourceRatio = source.devicePixelRatio();
            m_shadowColor = color();
            m_shadowOffset = offset();
            m_shadowRadius = blurRadius();
            ++m_blurCount;
        }
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(at), m_shadow);
    painter->drawPixmap(QPointF(at), source, QRectF());
    painter->setWorldTransform(restore);
}
