#include "design/FocusInView.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace {

// How far a span [start, end) must move to lie inside [0, length) with `margin` on each side,
// its start first when it is too long for the room.
int focusInViewShift(int start, int end, int length, int margin)
{
    if (start < margin)
        return start - margin;
    if (end > length - margin)
        return std::min(end - (length - margin), start - margin);
    return 0;
}

void focusInViewEnsure(QAbstractScrollArea* scroll, QWidget* focused, int margin)
{
    if (!focused || !focused->isVisible())
        return;
    if (auto* area = qobject_cast<QScrollArea*>(scroll)) {
        QWidget* content = area->widget();
        if (content && content->isAncestorOf(focused))
            area->ensureWidgetVisible(focused, margin, margin);
        return;
    }
    QWidget* viewport = scroll->viewport();
    if (!viewport->isAncestorOf(focused))
        return;
    const QRect shown(focused->mapTo(viewport, QPoint(0, 0)), focused->size());
    QScrollBar* vertical = scroll->verticalScrollBar();
    QScrollBar* horizontal = scroll->horizontalScrollBar();
    vertical->setValue(vertical->value() + focusInViewShift(shown.top(), shown.bottom() + 1, viewport->height(), margin));
    horizontal->setValue(horizontal->value()
                         + focusInViewShift(shown.left(), shown.right() + 1, viewport->width(), margin));
}

} // namespace

void keepFocusInView(QAbstractScrollArea* scroll, int margin)
{
    if (!scroll)
        return;
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll, margin](QWidget*, QWidget* now) {
        focusInViewEnsure(scroll, now, margin);
    });
}
