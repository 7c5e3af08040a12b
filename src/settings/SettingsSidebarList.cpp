#include "settings/SettingsSidebarList.h"

#include "settings/SettingsSidebarListAccessible.h"

#include <QItemSelectionModel>

#include <utility>

SettingsSidebarList::SettingsSidebarList(QWidget* parent) : QListWidget(parent)
{
    installSettingsSidebarListAccessibility();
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

void SettingsSidebarList::setCurrentQuietly(const QModelIndex& row)
{
    const bool wasQuiet = std::exchange(m_quiet, true);
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    m_quiet = wasQuiet;
}

void SettingsSidebarList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Set while the list has no keys (the chosen pane shown anew), the row waits for them.
    if (!m_quiet && current.isValid() && !hasFocus()) {
        setCurrentQuietly(QModelIndex());
        return;
    }
    if (m_quiet) {
        viewport()->update();
        return;
    }
    QListWidget::currentChanged(current, previous);
}

void SettingsSidebarList::focusInEvent(QFocusEvent* event)
{
    const QList<QListWidgetItem*> chosen = selectedItems();
    if (!currentIndex().isValid() && !chosen.isEmpty())
        setCurrentQuietly(indexFromItem(chosen.first()));
    QListWidget::focusInEvent(event);
}

void SettingsSidebarList::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    setCurrentQuietly(QModelIndex());
}
