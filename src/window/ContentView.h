#pragma once

#include "activity/ActivityItem.h"
#include "app/BackendRequest.h"
#include "design/InspectorBadge.h"
#include "chat/approvals/PendingShellConfirm.h"
#include "design/KavoLayout.h"
#include "design/MainWindowLayoutState.h"
#include "design/RightPane.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "platform/OwnedTask.h"
#include "activity/CaptureOperations.h"
#include "window/ContentViewActionHooks.h"
#include "window/ContentViewListRules.h"
#include "app/Conversation.h"
#include "window/ConversationBranchActions.h"
#include "window/ConversationFolder.h"
#include "window/ConversationListActions.h"
#include "window/ConversationListLoader.h"
#include "window/ConversationListModel.h"
#include "window/ConversationNavigator.h"
#include "window/ConversationSelection.h"
#include "window/ConversationService.h"
#include "window/ConversationTabs.h"
#include "window/ConversationTrash.h"
#include "app/MainWorkspaceMode.h"
#include "window/MainChatInfluence.h"
#include "window/RightPaneHost.h"
#include "window/ThreadMentions.h"
#include "window/WindowPaneWidths.h"
#include "window/sidebar/SidebarDropEnvironment.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class ActivityItem;
class ActivityViewModel;
class ConversationNameSheets;
class ConversationTabRows;
class ConversationSidebar;
class ConversationTabCommands;
class EncryptionNotice;
class ConversationRequestQueue;
class ImageViewerPresenter;
class InboxActions;
class InlineStatusLine;
class MemoryInspectorViewModel;
class QHideEvent;
class QShowEvent;
class AppState;
class BackendEndpoint;
class BackgroundAgentManager;
class BackgroundThreadListener;
class BootProgressModel;
class ChatView;
class ChatViewModel;
class DisplayWindowController;
class InspectorSlide;
class KnowledgeLibraryViewModel;
class KnowledgeWorkspaceSession;
class MainToolbar;
class MainWindowLayoutHost;
class MainWorkspaceColumn;
class ResultsSession;
class TopControlButtons;
class UserDefaults;
class VaultWorkspaceBridge;
class VaultWorkspaceSession;
class VoiceWorkspace;
class WindowDialogs;
class WindowLifecycle;
class WindowServices;
class PostReadyStartup;
class ReadyBootstrap;
class PythonBackend;
class ResultsRouter;
class ShellConfirmPoller;
class SidebarEventStream;
class StateHubPresentations;
class SidebarListState;

// The main window's content: the mode rail and conversation list beside the chat of the
// selected conversation's selected tab. Its parts keep the window's copy of the backend's
// conversation store (ConversationListModel), the selection (ConversationSelection) and the tabs
// (ConversationTabs); it starts the window's services each time the backend becomes ready.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent, BootProgressModel* bootProgress,
                QWidget* parent = nullptr);
    ~ContentView() override;

    // --- The conversation parts: the list, the selection, the tabs and what acts on them --------
    ConversationListModel* listModel() const { return m_list; }
    ConversationSelection* selection() const { return m_selection; }
    ConversationTabs* tabs() const { return m_tabs; }
    ConversationListLoader* listLoader() const { return m_listLoader; }
    ConversationListActions* listActions() const { return m_listActions; }
    ConversationTrash* trash() const { return m_trash; }
    ConversationBranchActions* branches() const { return m_branches; }
    ConversationNavigator* navigator() const { return m_navigator; }
    ConversationNameSheets* nameSheets() const { return m_nameSheets; }
    ConversationTabCommands* tabCommands() const { return m_tabCommands; }

    // The selected tab's thread; empty when no tab is selected.
    QString currentTabThreadID() const { return m_tabs->currentThreadID(); }

    ChatView* chatView() const { return m_chatView; }
    ChatViewModel* chatViewModel() const { return m_chatViewModel; }
    ShellConfirmPoller* shellPoller() const { return m_shellPoller; }
    ActivityViewModel* activityViewModel() const { return m_activity; }
    // The mode rail, the sidebar column and its conversation list.
    ConversationSidebar* sidebar() const { return m_sidebar; }
    SidebarListState* sidebarState() const { return m_sidebarState; }

    // --- Parts (ContentViewParts.cpp): each keeps its own state and reaches the window only
    // through its context; callers reach them through these accessors.
    InboxActions* inboxActions() const { return m_inbox; }
    VaultWorkspaceBridge* vaultBridge() const { return m_vault; }
    ResultsRouter* resultsRouter() const { return m_results; }
    SidebarEventStream* sidebarStream() const { return m_sidebarStream; }
    StateHubPresentations* presentations() const { return m_presentations; }
    WindowServices* windowServices() const { return m_services; }
    PostReadyStartup* postReadyStartup() const { return m_startup; }
    EncryptionNotice* encryptionNotice() const { return m_encryptionNotice; }
    // The one dialog at a time, the palette, search, shortcuts, welcome tour and stored error texts.
    WindowDialogs* dialogs() const { return m_dialogs; }
    // Observers, appearing and going, modal presence, approvals, the terminal stream and status view.
    WindowLifecycle* lifecycle() const { return m_lifecycle; }
    // What starts each time the backend becomes ready.
    ReadyBootstrap* readyBootstrap() const { return m_bootstrap; }

    // --- Operations ---------------------------------------------------------------------
    void refreshMenuCommandState();
    // The tracked list load (cancels the one before) and its end.
    QCoro::Task<> reloadConversations();
    QCoro::Task<> createConversation();
    QCoro::Task<> adoptConversation(Conversation conversation);

private:
    // Building (ContentViewConversations.cpp, ContentViewSidebar.cpp).
    void buildConversationParts();
    // The window's one dialog at a time, task list and status line, as its parts use them.
    ContentViewActionHooks actionHooks();
    void buildSidebar();
    // The new-conversation buttons and command: one creation at a time.
    void startCreateConversation();

    // The main chat follows the selected tab (ContentViewTabStrip.cpp).
    void followCurrentTab();

    QCoro::Task<> sendServiceText(CancelToken token, QString text);

    // The parts (ContentViewParts.cpp).
    void buildWindowParts();
    InboxActions* m_inbox = nullptr;
    VaultWorkspaceBridge* m_vault = nullptr;
    ResultsRouter* m_results = nullptr;
    SidebarEventStream* m_sidebarStream = nullptr;
    StateHubPresentations* m_presentations = nullptr;
    WindowServices* m_services = nullptr;
    PostReadyStartup* m_startup = nullptr;
    EncryptionNotice* m_encryptionNotice = nullptr;
    ConversationNameSheets* m_nameSheets = nullptr;
    MainChatInfluence* m_influence = nullptr;
    // The dialogs, the ready bootstrap and the lifecycle (ContentViewParts.cpp).
    void buildLifecycleParts();
    WindowDialogs* m_dialogs = nullptr;
    ReadyBootstrap* m_bootstrap = nullptr;
    WindowLifecycle* m_lifecycle = nullptr;

    // Environment objects.
    QPointer<PythonBackend> m_backend;
    QPointer<AppState> m_appState;
    QPointer<BackgroundAgentManager> m_bgAgent;
    QPointer<BootProgressModel> m_bootProgress;
    QPointer<BackendEndpoint> m_endpoint;

    // The conversation list, the selection and the tabs, and what acts on them.
    ConversationListModel* m_list = nullptr;
    ConversationSelection* m_selection = nullptr;
    ConversationTabs* m_tabs = nullptr;
    ConversationListLoader* m_listLoader = nullptr;
    ConversationListActions* m_listActions = nullptr;
    ConversationTrash* m_trash = nullptr;
    ConversationBranchActions* m_branches = nullptr;
    ConversationNavigator* m_navigator = nullptr;
    ConversationTabCommands* m_tabCommands = nullptr;

    // Owned feature objects and views.
    ChatViewModel* m_chatViewModel = nullptr;
    ChatView* m_chatView = nullptr;
    ShellConfirmPoller* m_shellPoller = nullptr;
    ActivityViewModel* m_activity = nullptr;
    BackgroundThreadListener* m_bgThreadListener = nullptr;
    SidebarListState* m_sidebarState = nullptr;
    ConversationSidebar* m_sidebar = nullptr;

    // --- Workspace modes, knowledge and the memory inspector's hooks ---------------------------
public:
    static constexpr const char* workspaceModeKey = "kavo_main_workspace_mode_v1";
    static constexpr const char* knowledgeRightPaneKey = "kavo_knowledge_right_pane_v1";
    static constexpr const char* resultsRightPaneKey = "kavo_results_right_pane_v1";
    static constexpr const char* vaultRightPaneKey = "kavo_vault_right_pane_v1";
    static constexpr const char* vaultRightPaneVisibleKey = "kavo_vault_right_pane_visible_v1";


    // Workspace in front (voice reads as chat while voice conversation mode is off) and the one way
    // to switch it.
    MainWorkspaceMode workspaceMode() const;
    void setWorkspaceMode(MainWorkspaceMode target);
    void syncWorkspaceForeground();
    KnowledgeRightPane knowledgeRightPaneSelection() const;
    void setKnowledgeRightPaneSelection(KnowledgeRightPane pane);
    ResultsRightPane resultsRightPaneSelection() const;
    void setResultsRightPaneSelection(ResultsRightPane pane);
    VaultRightPane vaultRightPaneSelection() const;
    void setVaultRightPaneSelection(VaultRightPane pane);

    // Workspace loaders and open-in-Knowledge requests.
    QCoro::Task<> loadKnowledgeWorkspace(CancelToken token);
    void handleKnowledgeOpenRequest(const std::optional<QVariantMap>& userInfo);

    // Command hub actions on the vault and the knowledge library.
    void toggleVaultFind();
    void knowledgeAddDocuments();
    void knowledgeAddFromWeb();
    void knowledgeNewFolder();
    void installStateHubActions();


    // Memory inspector hooks.
    void restoreVaultInjectedNotes();
    void checkMemoryPane();
    // Follows the memory turn inspector switch: full summaries of the selected tab, or headlines only.
    void syncMemoryInspectorSetting();
    void seedMemoryAtlasHighlights();



    // The hands-free voice workspace (ContentViewVoice.cpp).
    VoiceWorkspace* voiceWorkspace() const { return m_voice; }

    // The vault's chat pane, shown.
    void showVaultChatPane();

    // Owned feature models of the workspaces.
    ResultsSession* resultsSession() const { return m_resultsSession; }
    DisplayWindowController* displayWindowController() const { return m_displayWindowController; }
    KnowledgeWorkspaceSession* knowledgeWorkspaceSession() const { return m_knowledgeWorkspaceSession; }
    KnowledgeLibraryViewModel* knowledgeLibraryViewModel() const { return m_knowledgeLibrary; }
    VaultWorkspaceSession* vaultWorkspaceSession() const { return m_vaultWorkspaceSession; }
    MemoryInspectorViewModel* memoryInspectorViewModel() const { return m_memoryInspector; }
    ChatViewModel* knowledgeChatViewModel() const { return m_knowledgeChatViewModel; }
    ChatViewModel* resultsChatViewModel() const { return m_resultsChatViewModel; }
    ChatViewModel* vaultChatViewModel() const { return m_vaultChatViewModel; }
    CaptureOperations& captureOperations() { return m_captureOperations; }
    // Knowledge loader runs started so far (tests count them).
    int knowledgeLoaderRuns() const { return m_knowledgeLoaderRuns; }

signals:
    void workspaceModeChanged();

private:
    void buildWorkspaceModels();
    void applyWorkspaceModeToViews();
    void startKnowledgeLoader();
    void startWindowTask(std::function<QCoro::Task<>(CancelToken)> body);
    QString backendAuthToken() const;
    bool backendIsReady() const;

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
    int m_knowledgeLoaderRuns = 0;
    // Fire-and-forget work of the window (loaders); each runs to its end.
    std::list<OwnedTask> m_windowTasks;

    void buildVoiceWorkspace();
    VoiceWorkspace* m_voice = nullptr;

    // --- Lifecycle: the view's appearing and going reach its lifecycle part -----------------
protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // The layout's right pane, which the lifecycle reads and sets (ContentViewLayout.cpp).
public:
    RightPane rightPane() const { return m_rightPane; }
    void setRightPane(RightPane pane);

private:
    RightPane m_rightPane = RightPane::none;

    // Tasks: last, so they are cancelled before the rest goes. Work started through the
    // public operations runs on the view's own token.
    CancelToken m_viewToken;
    OwnedTask m_createTask;

public:
    // --- Actions: the window's tasks (ContentViewConversations.cpp) ---------------------------
    // Starts an action of the window that nobody waits for.
    void launchThreadTask(std::function<QCoro::Task<>(CancelToken)> body);

    // Small window functions.
    static void clearMainSplitAutosaveFrames();

private:
    std::list<OwnedTask> m_actionTasks; // actions nobody waits for; they may overlap

    // --- Window layout (continued) ------------------------------------------------------------
public:
    static constexpr const char* verticalTabStripKey = "kavo_vertical_tab_strip_v1";
    static constexpr const char* mainSplitAutosaveName = "KavoMainSplit";
    static constexpr std::chrono::milliseconds splitCollapseSuppression{550};

    // The inspector pane of the first main view of this process (runs the stored-value
    // migrations once).
    static RightPane initialRightPane();
    // The stored-pane migrations and the pane they leave (what initialRightPane computes once).
    static RightPane migrateStoredRightPane(UserDefaults& defaults);

    InspectorSlide* inspectorSlide() const { return m_inspectorSlide; }
    // The remembered widths of the inspectors and the sidebar column.
    const WindowPaneWidths& paneWidths() const { return m_paneWidths; }
    bool isLayoutModern() const;
    bool isBackendReadyWithBaseURL() const;

    void togglePane(RightPane pane);
    void handleEscape();
    void collapseRightPane();
    void migrateLegacyPatternInboxPane();
    void balanceChatAndInspector();

    bool inspectorResizable() const;
    bool hasWorkspaceInspector() const;
    bool rightPaneVisible() const;
    bool peekAvailable() const;
    std::optional<PendingShellConfirm> inlineShellConfirm() const;
    MainWindowLayoutState mainWindowLayoutState() const;
    MainWindowLayoutHost* mainWindowLayout() const { return m_layoutHost; }
    MainWorkspaceColumn* mainColumn() const { return m_mainColumn; }
    QWidget* auxiliaryColumn() const { return m_auxiliarySlot; }
    QWidget* auxiliaryPeekColumn() const { return m_peekSlot; }
    QWidget* consentColumn() const { return m_consentSlot; }
    RightPaneHost* inspectorHost() const { return m_inspectorHost; }
    bool suppressSplitAuxiliaryCollapseCallbacks() const { return m_suppressSplitAuxiliaryCollapseCallbacks; }
    void handleLayoutAppear();
    // In a main window with a menu bar, moves the toolbar into the bar's trailing corner.
    void placeToolbarInWindow();

    // The window's one transient status line.
    InlineStatusLine* statusLine() const { return m_statusLine; }

    // Threads named by new agent activity while the user was elsewhere.
    const ThreadMentions& threadMentions() const { return m_mentions; }

    // Tabs and window commands.
    // The tab strip over the chat and the branch capsule of the modern layout.
    ConversationTabRows* tabRows() const { return m_tabRows; }
    // The modal alert of navigation failures; tests answer it through this hook.
    std::function<void(const QString& title, const QString& message)> navigationAlertPresenter;
    void showNavigationAlert(const QString& title, const QString& message);

    // Toolbar and top controls.
    MainToolbar* mainToolbar() const;
    TopControlButtons* topControlButtons() const { return m_topControls; }
    // The row shown now: the canvas's in the modern layout, the toolbar's in the classic one.
    TopControlButtons* currentTopControls() const;
    InspectorBadge activityBadge() const;
    // Asks the vault workspace to present the selected note's graph; nothing without a note.
    void openVaultGraph();



    // The image the viewer window shows; a new one (by id) opens the viewer.
    ImageViewerPresenter* imageViewer() const { return m_imageViewer; }


    // Least forms of operations other areas of the window own; they complete them in place.
    QWidget* workspaceView(MainWorkspaceMode mode);
    // The conversation an activity item names as its parent or root, if any.

signals:
    void rightPaneChanged();
    void windowLayoutChanged();

private:
    void buildWindowLayout();
    void refreshWindowLayout();
    void refreshAuxiliaryColumn();
    void refreshPeekColumn();
    void refreshConsentColumn();
    void refreshWorkspaceContent();
    void buildTabRows();
    void refreshTabStrips();
    void refreshToolbar();
    void installToolbarObservers();
    void scheduleToolbarRefresh();
    void bindInboxPopover(TopControlButtons* controls);
    void syncInboxPopover();
    void refreshWindowTitle();
    RightPaneHost* makeRightPaneHost(RightPane pane);
    QWidget* makeWorkspaceRightPaneHost(MainWorkspaceMode mode);
    // The chosen chat, related or activity pane of a workspace (ContentViewWorkspaceViews.cpp).
    QWidget* workspaceRightPane(MainWorkspaceMode mode);
    QWidget* chatWorkspaceBody();
    void navigateFromActivity(const ActivityItem& item);
    void openKanbanForThread(const QString& threadID);
    void focusActivityPane();

    MainWindowLayoutHost* m_layoutHost = nullptr;
    MainWorkspaceColumn* m_mainColumn = nullptr;
    QPointer<MainToolbar> m_toolbar; // may stand in the window's menu bar, which owns it then
    TopControlButtons* m_topControls = nullptr;
    QWidget* m_auxiliarySlot = nullptr;
    QWidget* m_peekSlot = nullptr;
    QWidget* m_consentSlot = nullptr;
    QWidget* m_topControlsSlot = nullptr;
    QWidget* m_chatWorkspace = nullptr;
    ConversationTabRows* m_tabRows = nullptr;
    QPointer<RightPaneHost> m_inspectorHost;
    QPointer<RightPaneHost> m_peekHost;
    QString m_peekHostThreadID;
    QString m_auxiliaryContentKey; // what the inspector column shows now
    ImageViewerPresenter* m_imageViewer = nullptr;

    InspectorSlide* m_inspectorSlide = nullptr;
    WindowPaneWidths m_paneWidths;
    bool m_suppressSplitAuxiliaryCollapseCallbacks = false;

    InlineStatusLine* m_statusLine = nullptr;
    ThreadMentions m_mentions;

    bool m_toolbarRefreshQueued = false;
};
