#pragma once

#include <QAccessible>
#include <QWidget>

// Drops the element Qt made already for `widget` (it makes one for each event a widget's making
// posts, a screen reader listening or not) unless it is an `Element`: the next ask then makes it
// again through the factories, as a mark set on the widget since asks.
template <typename Element>
void remakeAccessibleElementUnless(QWidget* widget)
{
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget); known && !dynamic_cast<Element*>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}
