#include "app/PreferencesStoreReload.h"

#include "app/PreferencesViewModel.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

// Watches its pane's showings; a child of the pane, so it goes with it.
class PreferencesReloadOnShow : public QObject
{
public:
    PreferencesReloadOnShow(QWidget* pane, PreferencesViewModel* store, std::function<void()> reload)
        : QObject(pane), m_store(store), m_reload(std::move(reload))
    {
        pane->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent() && m_store && !m_store->isLoading())
            m_reload();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<PreferencesViewModel> m_store;
    std::function<void()> m_reload;
};

} // namespace

void reloadWithStore(QWidget* pane, PreferencesViewModel* store, std::function<void()> reload)
{
    if (!store)
        return;
    QObject::connect(store, &PreferencesViewModel::isLoadingChanged, pane, [store, reload] {
        if (!store->isLoading())
            reload();
    });
    new PreferencesReloadOnShow(pane, store, std::move(reload));
}
