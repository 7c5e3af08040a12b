#include "design/FocusInView.h"

#include <QApplication>
#include <QPointer>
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

bool focusInViewIsInside(QAbstractScrollArea* scroll, QWidget* focused)
{
    if (!focused || !focused->isVisible())
        return false;
    if (auto* area = qobject_cast<QScrollArea*>(scroll))
        return area->widget() && area->widget()->isAncestorOf(focused);
    return scroll->viewport()->isAncestorOf(focused);
}

void focusInViewEnsure(QAbstractScrollArea* scroll, QWidget* focused, int margin)
{
    if (!focusInViewIsInside(scroll, focused))
        return;
    if (auto* area = qobject_cast<QScrollArea*>(scroll)) {
        area->ensureWidgetVisible(focused, margin, margin);
        return;
    }
    QWidget* viewport = scroll->viewport();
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
        if (!focusInViewIsInside(scroll, now))
            return;
        focusInViewEnsure(scroll, now, margin);
        // The focus can come while the area is laying its rows out (a row it makes or fills
        // passes the focus on before the row is placed), so where the control stands now is not
        // where it ends up: look again once that pass is over.
        QMetaObject::invokeMethod(
            scroll,
            [scroll, margin, focused = QPointer<QWidget>(now)] {
                if (focused && QApplication::focusWidget() == focused)
                    focusInViewEnsure(scroll, focused, margin);
            },
            Qt::QueuedConnection);
    });
}
