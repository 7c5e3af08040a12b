#pragma once

#include "app/PreferencesPane.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>

class PreferencesView;
class PreferencesViewModel;
class PythonBackend;

// Keeps the settings window's preferences store fed: it gives the store the backend supervisor
// and loads the preferences when the window appears, when the backend's address or token
// changes and when the Audio pane is chosen; and it keeps the selection on a visible pane while
// the user searches. Change handlers only react after the window has appeared.
class PreferencesLifecycleModifier : public QObject
{
    Q_OBJECT
public:
    PreferencesLifecycleModifier(PreferencesView* view, QObject* parent = nullptr);

    // Moves the selection to the first visible pane when the search hides the selected one;
    // leaves it alone when nothing matches or the selection is visible.
    void reconcileSelection();

    // How many loads this window asked its store for, and how many operational refreshes ran.
    int loadRequestCount() const { return m_loadRequests; }
    int operationalRefreshCount() const { return m_operationalRefreshes; }

private:
    void windowAppeared();
    void backendBaseURLChanged();
    void backendAuthTokenChanged();
    void selectedPaneChanged();
    // Loads through the store's own backend, when it has one.
    void loadWithStoreBackend(bool thenRefresh);
    void requestLoad(PythonBackend* backend, bool thenRefresh);
    void refreshOperationalPreferences();

    PreferencesView* m_view;
    PreferencesViewModel* m_viewModel;
    QPointer<PythonBackend> m_backend;
    bool m_appeared = false;
    bool m_refreshAfterLoad = false;
    QString m_lastBaseURL;
    QString m_lastAuthToken;
    int m_loadRequests = 0;
    int m_operationalRefreshes = 0;
    OwnedTask m_operationalFetch;
};
