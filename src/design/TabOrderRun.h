#pragma once

class QWidget;

// Places `part` and every widget inside it, as one run, just after `anchor` in their window's
// Tab order: for a part built after its neighbours, which Qt puts at the end of the window's
// order. `part` is a compound that takes the focus through a focus proxy inside it.
void placeInTabOrderAfter(QWidget* anchor, QWidget* part);
