#include "design/TabStaysWithin.h"

#include <QApplication>
#include <QWidget>

bool moveTabFocusWithin(QWidget* scope, bool next)
{
    QWidget* from = QApplication::focusWidget();
    if (!from || (from != scope && !scope->isAncestorOf(from)))
        return false;
    const auto step = [next](QWidget* widget) { return next ? widget->nextInFocusChain() : widget->previousInFocusChain(); };
    // The window's focus chain is a ring: one turn meets every candidate.
    for (QWidget* candidate = step(from); candidate && candidate != from; candidate = step(candidate)) {
        // isAncestorOf counts the scope itself, which draws no focus.
        if (candidate != scope && scope->isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus) && !candidate->focusProxy()
            && candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true; // nothing else to stop on: the focus stays where it is
}
