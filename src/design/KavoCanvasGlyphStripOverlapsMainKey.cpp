#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"

#include "design/WorkspaceTopControlsClearance.h"

#include <QVariant>
#include <QWidget>

bool KavoCanvasGlyphStripOverlapsMainKey::value(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(propertyName);
        if (v.isValid())
            return v.toBool();
    }
    return false;
}

void KavoCanvasGlyphStripOverlapsMainKey::set(QWidget* widget, bool overlaps)
{
    if (!widget)
        return;
    const QVariant old = widget->property(propertyName);
    if (old.isValid() && old.toBool() == overlaps)
        return;
    widget->setProperty(propertyName, overlaps);
    for (auto* clearance : widget->findChildren<WorkspaceTopControlsClearance*>())
        clearance->refresh();
}
