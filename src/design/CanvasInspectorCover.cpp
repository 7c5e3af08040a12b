#include "design/CanvasInspectorCover.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char* coverProperty = "kavoCanvasInspectorCover";
constexpr const char* topCoverProperty = "kavoCanvasTopCover";

// Stores `value` under `property` on `mainColumn` and tells it and every widget below it.
void store(QWidget* mainColumn, const char* property, int value)
{
    if (!mainColumn)
        return;
    value = std::max(0, value);
    const QVariant old = mainColumn->property(property);
    if (old.isValid() && old.toInt() == value)
        return;
    mainColumn->setProperty(property, value);
    QList<QPointer<QWidget>> views{mainColumn};
    for (QWidget* child : mainColumn->findChildren<QWidget*>())
        views.append(child);
    for (const QPointer<QWidget>& view : views) {
        if (!view)
            continue;
        QEvent event(CanvasInspectorCover::changeEventType());
        QCoreApplication::sendEvent(view, &event);
    }
}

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
    store(mainColumn, coverProperty, width);
}

int CanvasInspectorCover::coveredTop(const QWidget* view)
{
    for (const QWidget* column = view; column; column = column->parentWidget()) {
        const QVariant cover = column->property(topCoverProperty);
        if (!cover.isValid())
            continue;
        const int viewTop = view->mapTo(column, QPoint(0, 0)).y();
        return std::max(0, cover.toInt() - viewTop);
    }
    return 0;
}

void CanvasInspectorCover::setTop(QWidget* mainColumn, int height)
{
    store(mainColumn, topCoverProperty, height);
}

QEvent::Type CanvasInspectorCover::changeEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}
