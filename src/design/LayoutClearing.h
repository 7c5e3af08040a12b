#pragma once

class QLayout;

// Takes every item out of `layout`. Widgets are hidden at once and deleted later, since a click
// on one of them may be what asked for the rebuild.
void clearLayoutLater(QLayout* layout);
