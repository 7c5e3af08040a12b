#pragma once

#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class PreferencesViewModel;
class QWidget;

// Calls `reload` when `store`'s first load ends (its loading flag falls) and each time `pane` is
// shown once it has, so a pane shows the store's values whenever it comes up. On showing,
// `reload` runs before the pane's own showEvent. Nothing without a store.
void reloadWithStore(QWidget* pane, PreferencesViewModel* store, std::function<void()> reload);

// Loads `store` again from its backend and ends once that load has ended, whether or not it
// succeeded, so what follows reads what the backend holds now. Nothing without a store or its
// backend; a store gone meanwhile ends the wait.
QCoro::Task<> reloadStoreAndWait(CancelToken token, QPointer<PreferencesViewModel> store);
