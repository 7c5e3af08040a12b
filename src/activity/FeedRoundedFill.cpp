#include "activity/FeedRoundedFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <QWidget>

void drawFeedRoundedFill(QPainter& painter, const QWidget* widget, const QRectF& shape, qreal radius, const QColor& fill)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QSize size = widget->size();
    const QString key = QStringLiteral("kavo.feedFill|%1x%2|%3|%4,%5,%6,%7|%8|%9")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(shape.x())
                            .arg(shape.y())
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(radius)
                            .arg(fill.rgba(), 0, 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter shapePainter(&picture);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(shape, radius, radius);
        shapePainter.fillPath(path, fill);
        shapePainter.end();
        QPixmapCache::insert(key, picture);
    }
    painter.drawPixmap(QPointF(0, 0), picture);
}
