#include "design/CanvasInspectorCover.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char* coverProperty = "kavoCanvasInspectorCover";

} // namespace

int CanvasInspectorCover::coveredRight(const QWidget* view)
{
    for (const QWidget* column = view; column; column = column->parentWidget()) {
        const QVariant cover = column->property(coverProperty);
        if (!cover.isValid())
            continue;
        const int freeRight = column->width() - cover.toInt();
        const int viewRight = view->mapTo(column, QPoint(view->width(), 0)).x();
        return std::clamp(viewRight - freeRight, 0, view->width());
    }
    return 0;
}

void CanvasInspectorCover::set(QWidget* mainColumn, int width)
{
    if (!mainColumn)
        return;
    width = std::max(0, width);
    const QVariant old = mainColumn->property(coverProperty);
    if (old.isValid() && old.toInt() == width)
        return;
    mainColumn->setProperty(coverProperty, width);
    QList<QPointer<QWidget>> views{mainColumn};
    for (QWidget* child : mainColumn->findChildren<QWidget*>())
        views.append(child);
    for (const QPointer<QWidget>& view : views) {
        if (!view)
            continue;
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(view, &event);
    }
}

QEvent::Type CanvasInspectorCover::changeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}
