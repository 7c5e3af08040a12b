#include "window/ContentView.h"

#include "app/AppState.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"

// Least forms of the model-server retry and the window's modal flags; the window's lifecycle
// completes them in place.

QCoro::Task<> ContentView::retryMLXStartup()
{
    if (m_appState) {
        m_appState->setMlxServerStalled(false);
        m_appState->setMlxStallReason(QString());
    }
    try {
        co_await loadStartupPreferences(m_viewToken);
    } catch (const TaskCancelled&) {
    }
}

void ContentView::setShowSearchAll(bool show)
{
    if (show) {
        presentSearchAll();
        return;
    }
    m_showSearchAll = false;
    refreshMenuCommandState();
}

void ContentView::setShowShortcutCheatSheet(bool show)
{
    m_showShortcutCheatSheet = show;
    if (show)
        presentShortcutCheatSheet();
}

void ContentView::setShowOnboarding(bool show)
{
    if (m_showOnboarding == show)
        return;
    m_showOnboarding = show;
    refreshMenuCommandState();
}

// Least form of the support snippet, until the backend status work completes it in place.

void ContentView::copySupportSnippet()
{
    qCInfo(lcContentView) << "The support snippet is not available yet";
}
