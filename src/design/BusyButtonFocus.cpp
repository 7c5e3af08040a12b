#include "design/BusyButtonFocus.h"

#include <QAbstractButton>
#include <QWidget>

namespace {
const char* const kFocusWaits = "kavoBusyFocusWaits";
} // namespace

void BusyButtonFocus::setBusy(QAbstractButton* button, bool busy, QWidget* waiter)
{
    if (busy && button->hasFocus() && waiter) {
        button->setProperty(kFocusWaits, true);
        waiter->setFocus(Qt::OtherFocusReason);
    }
    button->setEnabled(!busy);
    if (!busy && button->property(kFocusWaits).toBool()) {
        button->setProperty(kFocusWaits, false);
        if (waiter && waiter->hasFocus())
            button->setFocus(Qt::OtherFocusReason);
    }
}
