#pragma once

class QAbstractItemView;

// For a list driven from a field that keeps the keys (a palette's search field with its arrow
// keys): tells a screen reader that `row`, the list's selected row, shows another entry now (the
// rows are filled anew as the field is typed into), as a change of that row's selection. The
// focus stays the field's, so the row is told as what the field selects, never as the focus;
// a change of the selected row Qt tells itself. Nothing happens for a row the list lacks.
void announceCurrentRow(QAbstractItemView* list, int row);
