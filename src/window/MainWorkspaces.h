#pragma once

#include "activity/CaptureOperations.h"
#include "app/BackendEndpointRef.h"
#include "app/MainWorkspaceMode.h"
#include "design/RightPane.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <list>
#include <optional>

class ActivityViewModel;
class AppState;
class BackendEndpoint;
class ChatViewModel;
class ConversationSidebar;
class ConversationTabs;
class DisplayWindowController;
class KnowledgeLibraryViewModel;
class KnowledgeWorkspaceSession;
class MemoryInspectorViewModel;
class PythonBackend;
class QWidget;
class ResultsRouter;
class ResultsSession;
class ShellConfirmPoller;
class VaultWorkspaceBridge;
class VaultWorkspaceSession;
class VoiceWorkspace;

// The main window's workspaces beside the chat (knowledge, Results, vault, voice): their models,
// the workspace in front and the chosen right pane of each, the knowledge loader, the hub's vault
// and knowledge commands, the memory inspector's hooks, and the views of each workspace.
class MainWorkspaces : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* workspaceModeKey = "kavo_main_workspace_mode_v1";
    static constexpr const char* knowledgeRightPaneKey = "kavo_knowledge_right_pane_v1";
    static constexpr const char* resultsRightPaneKey = "kavo_results_right_pane_v1";
    static constexpr const char* vaultRightPaneKey = "kavo_vault_right_pane_v1";
    static constexpr const char* vaultRightPaneVisibleKey = "kavo_vault_right_pane_visible_v1";

    // What the workspaces need of the window. The parts built after them are reached through hooks.
    struct Context
    {
        QPointer<PythonBackend> backend;
        BackendEndpointRef endpoint;
        QPointer<AppState> appState;
        ChatViewModel* chat = nullptr; // the main chat
        ConversationTabs* tabs = nullptr;
        ActivityViewModel* activity = nullptr;
        ShellConfirmPoller* shellPoller = nullptr;
        // The view: its window comes forward for an open request, and it holds the workspace views.
        QWidget* host = nullptr;
        std::function<ConversationSidebar*()> sidebar;
        std::function<ResultsRouter*()> results;
        std::function<VaultWorkspaceBridge*()> vault;
        std::function<void()> installStateHubActions;
        std::function<RightPane()> rightPane;
        std::function<void(RightPane pane)> setRightPane;
        // The activity pane as a workspace's right pane shows it.
        std::function<QWidget*()> makeActivityPane;
        std::function<void()> refreshWindowLayout;
        // The main chat's message field takes the keys.
        std::function<void()> focusChatComposer;
    };

    MainWorkspaces(Context context, QObject* parent = nullptr);

    // Workspace in front (voice reads as chat while voice conversation mode is off) and the one way
    // to switch it.
    MainWorkspaceMode mode() const;
    void setMode(MainWorkspaceMode target);
    void syncWorkspaceForeground();
    // The rail, the sidebar column and the voice workspace follow the mode.
    void applyWorkspaceModeToViews();
    KnowledgeRightPane knowledgeRightPaneSelection() const;
    void setKnowledgeRightPaneSelection(KnowledgeRightPane pane);
    ResultsRightPane resultsRightPaneSelection() const;
    void setResultsRightPaneSelection(ResultsRightPane pane);
    VaultRightPane vaultRightPaneSelection() const;
    void setVaultRightPaneSelection(VaultRightPane pane);
    // The vault's chat pane, shown.
    void showVaultChatPane();

    // The knowledge loader (runs are not cancelled by later ones) and open-in-Knowledge requests.
    void startKnowledgeLoader();
    void handleKnowledgeOpenRequest(const std::optional<QVariantMap>& userInfo);
    // Knowledge loader runs started so far (tests count them).
    int knowledgeLoaderRuns() const { return m_knowledgeLoaderRuns; }

    // The state hub's workspace switch, open request and vault and knowledge commands.
    void installHubCommands(AppState& hub);
    void toggleVaultFind();
    void knowledgeAddDocuments();
    void knowledgeAddFromWeb();
    void knowledgeNewFolder();

    // Memory inspector hooks.
    void restoreVaultInjectedNotes();
    void checkMemoryPane();
    // Follows the memory turn inspector switch: full summaries of the selected tab, or headlines only.
    void syncMemoryInspectorSetting();
    void seedMemoryAtlasHighlights();

    // The hands-free voice workspace, built once the sidebar stands.
    void buildVoiceWorkspace();
    VoiceWorkspace* voiceWorkspace() const { return m_voice; }

    // A workspace's main view and its chosen chat, related or activity pane (MainWorkspacesViews.cpp).
    QWidget* workspaceView(MainWorkspaceMode mode);
    QWidget* workspaceRightPane(MainWorkspaceMode mode);

    ResultsSession* resultsSession() const { return m_resultsSession; }
    DisplayWindowController* displayWindowController() const { return m_displayWindowController; }
    KnowledgeWorkspaceSession* knowledgeWorkspaceSession() const { return m_knowledgeWorkspaceSession; }
    KnowledgeLibraryViewModel* knowledgeLibraryViewModel() const { return m_knowledgeLibrary; }
    VaultWorkspaceSession* vaultWorkspaceSession() const { return m_vaultWorkspaceSession; }
    MemoryInspectorViewModel* memoryInspectorViewModel() const { return m_memoryInspector; }
    ChatViewModel* knowledgeChatViewModel() const { return m_knowledgeChatViewModel; }
    ChatViewModel* resultsChatViewModel() const { return m_resultsChatViewModel; }
    ChatViewModel* vaultChatViewModel() const { return m_vaultChatViewModel; }
    // The activity model's note operations (tests script them).
    CaptureOperations& captureOperations() { return m_captureOperations; }

signals:
    void modeChanged();

private:
    void bindModels();
    QCoro::Task<> loadKnowledgeWorkspace(CancelToken token);
    bool backendIsReady() const;
    QString currentTabThreadID() const;

    const Context m_context;
    ResultsSession* m_resultsSession = nullptr;
    DisplayWindowController* m_displayWindowController = nullptr;
    KnowledgeWorkspaceSession* m_knowledgeWorkspaceSession = nullptr;
    KnowledgeLibraryViewModel* m_knowledgeLibrary = nullptr;
    VaultWorkspaceSession* m_vaultWorkspaceSession = nullptr;
    MemoryInspectorViewModel* m_memoryInspector = nullptr;
    ChatViewModel* m_knowledgeChatViewModel = nullptr;
    ChatViewModel* m_resultsChatViewModel = nullptr;
    ChatViewModel* m_vaultChatViewModel = nullptr;
    CaptureOperations m_captureOperations;
    VoiceWorkspace* m_voice = nullptr;
    int m_knowledgeLoaderRuns = 0;
    // Loader runs; each runs to its end. Last, so they are cancelled before the models go.
    std::list<OwnedTask> m_loaderTasks;
};
