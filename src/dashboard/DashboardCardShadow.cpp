#include "dashboard/DashboardCardShadow.h"

#include <QEvent>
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
        m_keptSource = sourcePixmap(Qt::DeviceCoordinates, &m_keptOffset, PadToEffectiveBoundingRect);
        m_keptTransform = painter->worldTransform();
        m_keptRatio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        ++m_renderCount;
    }
    const QPixmap& source = m_keptSource;
    if (source.isNull())
        return;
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
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(m_keptOffset), m_shadow);
    painter->drawPixmap(QPointF(m_keptOffset), source, QRectF());
    painter->setWorldTransform(restore);
}
