#include "text/FocusKeeper.h"

#include <QWidget>

namespace {
constexpr char kKeepsFocusProperty[] = "kavoKeepsFocus";
}

namespace FocusKeeper {

void mark(QWidget* widget)
{
    widget->setProperty(kKeepsFocusProperty, true);
}

bool holds(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kKeepsFocusProperty).toBool())
            return true;
    }
    return false;
}

} // namespace FocusKeeper
