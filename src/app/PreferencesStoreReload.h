#pragma once

#include <functional>

class PreferencesViewModel;
class QWidget;

// Calls `reload` when `store`'s first load ends (its loading flag falls) and each time `pane` is
// shown once it has, so a pane shows the store's values whenever it comes up. On showing,
// `reload` runs before the pane's own showEvent. Nothing without a store.
void reloadWithStore(QWidget* pane, PreferencesViewModel* store, std::function<void()> reload);
