#include "settings/SettingsSidebarList.h"

SettingsSidebarList::SettingsSidebarList(QWidget* parent) : QListWidget(parent)
{
}

bool SettingsSidebarList::isChoosableRow(int row) const
{
    const QListWidgetItem* line = item(row);
    return line && !line->isHidden() && line->flags().testFlag(Qt::ItemIsSelectable)
        && line->flags().testFlag(Qt::ItemIsEnabled);
}

QModelIndex SettingsSidebarList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QListWidget::moveCursor(action, modifiers);
    if (!next.isValid() || isChoosableRow(next.row()))
        return next;
    // A heading was reached: go on past it the way the key went, or stay where the keyboard was.
    const bool upward = action == MoveUp || action == MovePrevious || action == MovePageUp || action == MoveEnd;
    const int step = upward ? -1 : 1;
    for (int row = next.row(); row >= 0 && row < count(); row += step) {
        if (isChoosableRow(row))
            return indexFromItem(item(row));
    }
    return isChoosableRow(currentRow()) ? currentIndex() : QModelIndex();
}
