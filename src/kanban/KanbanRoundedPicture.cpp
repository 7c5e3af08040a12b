#include "kanban/KanbanRoundedPicture.h"

#include <QPainter>
#include <QRect>

#include <cmath>
#include <initializer_list>

void drawKanbanRoundedPicture(QPainter& painter, const QPixmap& picture, const QColor& inside, const QMargins& edges)
{
    const qreal dpr = picture.devicePixelRatio();
    const QRect bounds(QPoint(0, 0), (QSizeF(picture.size()) / dpr).toSize());
    const QRect middle = bounds.marginsRemoved(edges);
    // A fractional ratio would put the bands' seams between device pixels.
    if (inside.alpha() != 255 || dpr != std::floor(dpr) || middle.width() <= 0 || middle.height() <= 0) {
        painter.drawPixmap(0, 0, picture);
        return;
    }
    const QRect bands[] = {
        QRect(bounds.left(), bounds.top(), bounds.width(), edges.top()),
        QRect(bounds.left(), middle.bottom() + 1, bounds.width(), bounds.bottom() - middle.bottom()),
        QRect(bounds.left(), middle.top(), edges.left(), middle.height()),
        QRect(middle.right() + 1, middle.top(), bounds.right() - middle.right(), middle.height()),
    };
    // Clipped to a rectangle, a copy at the origin stays Qt's plain blend of that rectangle; a
    // copy of a source rectangle would go through its scaling path, spans and worker threads.
    painter.save();
    for (const QRect& band : bands) {
        if (band.isEmpty())
            continue;
        painter.setClipRect(band);
        painter.drawPixmap(0, 0, picture);
    }
    painter.restore();
    painter.fillRect(middle, inside);
}
