#pragma once

#include "app/PreferencesPane.h"

#include <QStringList>

// The labels a pane's controls carry, as the settings search reads them: each declared
// control's label, the text of its check boxes, radio buttons and group boxes, and the names of
// its fields (a form row's label, a field's own accessible name). Read once a
// run from a view of each registered pane built for it on a store of its own (never loaded, no
// backend), so a new control is found without a word written anywhere else. GUI thread only.
QStringList preferencesPaneLabels(PreferencesPane pane);
