#include "app/PreferencesStoreReload.h"

#include "app/PreferencesViewModel.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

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

QCoro::Task<> reloadStoreAndWait(CancelToken token, QPointer<PreferencesViewModel> store)
{
    if (!store || !store->backend())
        co_return;
    // The loading flag is raised only for the first load, so watch for this load's end itself,
    // from before it starts: it may end at once when the backend is not there.
    auto finished = std::make_shared<bool>(false);
    const auto watch = std::make_unique<QObject>();
    QObject::connect(store, &PreferencesViewModel::loadFinished, watch.get(), [finished] { *finished = true; });
    store->loadPreferences(store->backend());
    if (!*finished)
        co_await token.signal(store.data(), &PreferencesViewModel::loadFinished);
}
