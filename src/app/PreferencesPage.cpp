#include "app/PreferencesPage.h"

#include "app/PreferencesStoreReload.h"

PreferencesPage::PreferencesPage(PreferencesPane pane, QWidget* parent) : QWidget(parent), m_pane(pane) {}

void PreferencesPage::reloadFrom(PreferencesViewModel* store)
{
    reloadWithStore(this, store, [this] { reload(); });
}
