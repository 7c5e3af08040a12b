#include "design/TabOrderRun.h"

#include <QWidget>

void placeInTabOrderAfter(QWidget* anchor, QWidget* part)
{
    if (!anchor || !part || anchor == part || anchor->window() != part->window())
        return;
    // QWidget::setTabOrder moves a part only up to its last child that takes the focus; the
    // children after it (a text field's viewport, whose focus proxy is the field, and its scroll
    // bars) stay behind, where Shift+Tab still finds the field through the viewport. The run's
    // last child lends a focus policy for the move, so the run goes whole.
    QWidget* last = part;
    for (QWidget* next = part->nextInFocusChain(); next != part && part->isAncestorOf(next);
         next = next->nextInFocusChain())
        last = next;
    const Qt::FocusPolicy lastPolicy = last->focusPolicy();
    // A focus proxy would take the lent policy too.
    const bool lend = last != part && lastPolicy == Qt::NoFocus && !last->focusProxy();
    if (lend)
        last->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(anchor, part);
    if (lend)
        last->setFocusPolicy(lastPolicy);
}
