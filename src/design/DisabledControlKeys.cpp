#include "design/DisabledControlKeys.h"

#include <QWidget>

void DisabledControlKeys::setEnabled(QWidget* control, bool enabled, QWidget* heir)
{
    if (!enabled && control->hasFocus() && heir)
        heir->setFocus(Qt::OtherFocusReason);
    control->setEnabled(enabled);
}
