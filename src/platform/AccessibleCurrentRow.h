#pragma once

class QAbstractItemView;

// For a list driven from a field that keeps the keys (a palette's search field with its arrow
// keys): tells a screen reader that `row` is now the list's current row, as a focus event on
// that row, so the row Return would take is heard. Nothing happens for a row the list lacks.
void announceCurrentRow(QAbstractItemView* list, int row);
