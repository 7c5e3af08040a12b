#pragma once

#include "app/BackendEndpointRef.h"
#include "design/RightPane.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class ActivityViewModel;
class AppState;
class ApprovalPromptPresenter;
class BackendEndpoint;
class BackendStatusView;
class BackgroundAgentManager;
class BackgroundThreadListener;
class ChatView;
class ChatViewModel;
class ConversationListLoader;
class ConversationSelection;
class ConversationTabs;
class InboxActions;
class KanbanHighlightSync;
class MemoryInspectorViewModel;
class PluginDashboardViewModel;
class PostReadyStartup;
class PythonBackend;
class ReadyBootstrap;
class ResultsRouter;
class ShellConfirmPoller;
class SidebarEventStream;
class TerminalState;
class VaultWorkspaceBridge;
class WindowDialogs;
class WindowServices;
class QWidget;

// The main window's life: what it observes (approvals, overlays, the main chat's turns and tab,
// in-process notifications, the application's state and focus, the backend), its body appearing
// and going, the modal-presented flag, the terminal stream, the agent status mirror, the backend
// status view and the approval prompts; the terminal and plug-in dashboard models the panes show.
class WindowLifecycle : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        // The view: parent of the status view and the approval sheets, and its window is raised.
        QWidget* host = nullptr;
        QPointer<PythonBackend> backend;
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        QPointer<BackgroundAgentManager> bgAgent;
        ShellConfirmPoller* shellPoller = nullptr;
        ChatViewModel* chat = nullptr;
        ChatView* chatView = nullptr;
        ActivityViewModel* activity = nullptr;
        BackgroundThreadListener* bgThreadListener = nullptr;
        ConversationTabs* tabs = nullptr;
        ConversationSelection* selection = nullptr;
        ConversationListLoader* listLoader = nullptr;
        SidebarEventStream* sidebarStream = nullptr;
        WindowServices* services = nullptr;
        PostReadyStartup* startup = nullptr;
        ResultsRouter* results = nullptr;
        InboxActions* inbox = nullptr;
        VaultWorkspaceBridge* vault = nullptr;
        MemoryInspectorViewModel* memoryInspector = nullptr;
        WindowDialogs* dialogs = nullptr;
        ReadyBootstrap* bootstrap = nullptr;
        std::function<QString()> currentTabThreadID;
        std::function<RightPane()> rightPane;
        std::function<void(RightPane pane)> setRightPane;
        // The window's state-hub actions, all of them (these among them).
        std::function<void()> installStateHubActions;
        std::function<void()> refreshMenuCommandState;
        std::function<void()> syncWorkspaceForeground;
        std::function<void()> refreshVoiceSessionStatus;
        std::function<void(const std::optional<QVariantMap>& userInfo)> openKnowledge;
        // The workspace column picks the start-up or failure view while the backend is not ready.
        std::function<void()> refreshBackendStatus;
    };

    // Builds the status view, the approval prompts and the models, and installs the observers.
    explicit WindowLifecycle(Context context, QObject* parent = nullptr);
    ~WindowLifecycle() override;

    TerminalState* terminalState() const { return m_terminalState; }
    PluginDashboardViewModel* pluginDashboardViewModel() const { return m_pluginDashboard; }
    ApprovalPromptPresenter* approvalPrompts() const { return m_approvalPrompts; }
    // The task board's highlight of the main chat's coordinator and council batch.
    KanbanHighlightSync* kanbanHighlight() const { return m_kanban; }
    BackendStatusView* backendStatusView() const { return m_backendStatusView; }

    // The model-server retry, approval choices and the welcome tour.
    void installStateHubActions();
    void handleBodyAppear();
    void handleBodyDisappear();
    void handleCurrentTabChange(const QString& oldThreadID, const QString& newThreadID);
    // Streams the terminal while the backend is ready and the terminal pane shows.
    void syncTerminalStream();
    void updateModalPresented();
    // Once, on the next turn, however often asked before it.
    void scheduleModalPresentedUpdate();
    // The backend status view's "Copy support snippet".
    void copySupportSnippet();

private:
    void installObservers();
    void presentToolAdapterTrainingAlert();
    // The main chat's turn started (false to true) or ended (true to false).
    void handleThinkingChange(bool wasThinking, bool thinking);
    void mirrorAgentStatus();
    void restartServicesStoppedOnDisappear();
    void handleOpenMemoryAtlas(const QVariantMap& userInfo);
    bool backendIsReady() const;

    const Context m_context;
    BackendStatusView* m_backendStatusView = nullptr;
    TerminalState* m_terminalState = nullptr;
    PluginDashboardViewModel* m_pluginDashboard = nullptr;
    ApprovalPromptPresenter* m_approvalPrompts = nullptr;
    KanbanHighlightSync* m_kanban = nullptr;
    bool m_modalUpdateQueued = false;
};
