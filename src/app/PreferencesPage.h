#pragma once

#include "app/PreferencesPane.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class PreferencesViewModel;

// A settings pane's view: the catalogue entry it shows (its title, symbol and search keywords)
// and its reload from the store that backs it.
class PreferencesPage : public QWidget
{
    Q_OBJECT
public:
    explicit PreferencesPage(PreferencesPane pane, QWidget* parent = nullptr);

    PreferencesPane pane() const { return m_pane; }
    QString title() const { return m_pane.title(); }
    QString systemImage() const { return m_pane.systemImage(); }
    QStringList searchKeywords() const { return m_pane.searchKeywords(); }

protected:
    // From now on reload() runs when `store`'s first load ends and on each showing after it
    // (reloadWithStore); called once the page's controls exist.
    void reloadFrom(PreferencesViewModel* store);
    // Copies the store's values into what the page shows.
    virtual void reload() {}

private:
    PreferencesPane m_pane;
};
