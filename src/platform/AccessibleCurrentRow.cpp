#include "platform/AccessibleCurrentRow.h"

#include "platform/AccessibleFocusHold.h"

#include <QAbstractItemView>
#include <QAccessible>

void announceCurrentRow(QAbstractItemView* list, int row)
{
    if (!list || !QAccessible::isActive() || !list->model() || row < 0 || row >= list->model()->rowCount(list->rootIndex()))
        return;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(row, 0) : nullptr;
    if (!cell)
        return;
    const int child = view->indexOfChild(cell);
    if (child < 0)
        return;
    QAccessibleEvent selected(list, QAccessible::Selection);
    selected.setChild(child);
    AccessibleFocusHold::reportDriven(&selected);
}
