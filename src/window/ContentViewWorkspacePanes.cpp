// The right panes: the chat inspector's host with its callbacks.
#include "window/ContentView.h"
#include "window/ImageViewerPresenter.h"


#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "window/ContentViewTabRules.h"
#include "window/RightPaneHost.h"
#include "window/RootView.h"
#include "window/WindowLifecycle.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

// MARK: hosts

RightPaneHost* ContentView::makeRightPaneHost(RightPane pane)
{
    RightPaneHost::Fields fields;
    fields.rightPane = pane == RightPane::none ? m_rightPane : pane;
    fields.url = m_backend && m_backend->baseURL() ? *m_backend->baseURL() : QUrl();
    fields.backend = m_backend;
    fields.currentTabThreadID = currentTabThreadID();
    fields.imageViewerContent = m_imageViewer->binding();
    fields.terminalState = m_lifecycle->terminalState();
    fields.pluginDashboardViewModel = m_lifecycle->pluginDashboardViewModel();
    fields.activityViewModel = m_activity;
    fields.memoryInspectorViewModel = m_memoryInspector;
    fields.chatViewModel = m_chatViewModel;
    fields.shellPoller = m_shellPoller;
    fields.subagentTracker = RootView::environmentSubagentTracker(this);
    fields.appState = m_appState;
    QPointer<ContentView> self(this);
    fields.onNavigateFromActivity = [self](const ActivityItem& item) {
        if (self)
            self->navigateFromActivity(item);
    };
    fields.onOpenKanbanForThread = [self](const QString& threadID) {
        if (self)
            self->openKanbanForThread(threadID);
    };
    fields.onShellActivate = [self] {
        if (self && self->window()) {
            self->window()->raise();
            self->window()->activateWindow();
        }
    };
    fields.onBackendStart = [self] {
        if (self && self->m_backend)
            self->m_backend->start();
    };
    fields.onFocusActivity = [self] {
        if (self)
            self->focusActivityPane();
    };
    auto* host = new RightPaneHost(fields);
    host->setObjectName(QStringLiteral("rightPaneHost"));
    return host;
}

QWidget* ContentView::makeWorkspaceRightPaneHost(MainWorkspaceMode mode)
{
    if (!isBackendReadyWithBaseURL()) {
        auto* clear = new QWidget;
        clear->setObjectName(QStringLiteral("emptyAuxiliaryColumn"));
        return clear;
    }
    return workspaceRightPane(mode);
}

void ContentView::navigateFromActivity(const ActivityItem& item)
{
    const QString threadID = item.threadID.trimmed();
    if (threadID.isEmpty())
        return;
    m_navigator->startOpenConversation(threadID, activityParentThreadID(item));
}

void ContentView::openKanbanForThread(const QString& threadID)
{
    if (m_appState && m_appState->onOpenKanbanForConversation)
        m_appState->onOpenKanbanForConversation(threadID, std::nullopt);
}

void ContentView::focusActivityPane()
{
    setRightPane(RightPane::activity);
}
