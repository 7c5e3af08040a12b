#pragma once

#include "activity/ActivityItem.h"
#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/BackendRequest.h"
#include "app/BundledLegalDocuments.h"
#include "app/ImageViewerContent.h"
#include "design/InlineStatusBanner.h"
#include "design/InspectorBadge.h"
#include "chat/approvals/PendingShellConfirm.h"
#include "design/KavoLayout.h"
#include "design/MotionAnimation.h"
#include "design/MainWindowLayoutState.h"
#include "design/RightPane.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "platform/OwnedTask.h"
#include "app/DisplayWindowItem.h"
#include "app/ResultsDeliverableContext.h"
#include "results/ResultsWireRecords.h"
#include "app/TrustSeverity.h"
#include "chat/engine/BackgroundResultsBannerPayload.h"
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
#include "window/EncryptionNotice.h"
#include "app/MainWorkspaceMode.h"
#include "window/PaletteAction.h"
#include "window/RightPaneHost.h"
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
class ApprovalPromptPresenter;
class ConversationNameSheets;
class ConversationTabRows;
class ConversationSidebar;
class ConversationTabCommands;
class ConversationRequestQueue;
class BackendStatusView;
class InboxActions;
class MemoryInspectorViewModel;
class MeshFileTransferCoordinator;
class MeshFileTransferPresenter;
class MissionControlOverlay;
class PluginStreamBridge;
class PluginDashboardViewModel;
class QDialog;
class QHideEvent;
class QShowEvent;
class TerminalState;
class AppState;
class BackendEndpoint;
class BackgroundAgentManager;
class BackgroundThreadListener;
class BootProgressModel;
class ChatView;
class ChatDuplexSession;
class ChatViewModel;
class DisplayWindowController;
class KanbanHighlightSync;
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
class VoiceConversationView;
class WindowServices;
class PostReadyStartup;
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
    static constexpr const char* voiceConversationModeKey = "voice_conversation_mode_enabled";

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

    bool didRunReadyBootstrap() const { return m_didRunReadyBootstrap; }
    bool showOnboarding() const { return m_showOnboarding; }
    const std::optional<QString>& conversationActionError() const { return m_conversationActionError; }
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
    // through its context; callers that address the window reach them through these forwards.
    static constexpr const char* shownEncryptionNoticeKey = EncryptionNotice::shownKey;
    static constexpr const char* encryptionNoticeMessage = EncryptionNotice::message;
    static void setEncryptionNoticeEnabled(bool enabled);
    bool showEncryptionNotice() const;
    const QString& activeModelDisplayName() const;
    bool showInboxPopover() const;
    void setShowInboxPopover(bool show);
    void discussInboxItem(const ProactiveInboxItem& item, std::function<void()> completion);
    void approveInboxItem(const ProactiveInboxItem& item, std::function<void()> completion);
    void removeInboxItem(const ProactiveInboxItem& item);
    static MotionAnimation inboxRemovalAnimation(bool reduceMotion, const QString& rawMotionPref);
    void dismissInboxItem(const ProactiveInboxItem& item);
    void fileInboxItem(const ProactiveInboxItem& item, const CaptureProject& project,
                       std::function<void(bool)> confirmation = {});
    void createInboxProject(const QString& name, const std::optional<ProactiveInboxItem>& item);
    void moveNote(const ProactiveInboxItem& item, const CaptureProject& project, const QString& folderPath);
    void archiveInboxItem(const ProactiveInboxItem& item, std::function<void(bool)> confirmation = {});
    void unarchiveInboxItem(const ProactiveInboxItem& item, std::function<void(bool)> confirmation = {});
    void deleteNote(const ProactiveInboxItem& item);
    void restoreNote(const ProactiveInboxItem& item);
    QCoro::Task<> postShortcutCapture(QString text);
    QCoro::Task<> createVaultFolder(QString projectID, QString parentPath, QString name);
    QCoro::Task<> deleteVaultProject(QString projectID);
    QCoro::Task<> reorderVaultProjects(QStringList projectIDs);
    QCoro::Task<bool> saveVaultNote(ProactiveInboxItem item, QString title, QString body, QStringList tags,
                                    std::optional<QStringList> attachmentRefs);
    void handleVaultWorkspaceShouldReload(const QVariantMap& userInfo);
    void bindResultsSession(const std::optional<QString>& threadID = std::nullopt);
    std::optional<QString> resultsConversationTitle() const;
    void routeDisplayItem(const DisplayWindowItem& item, const QString& threadID, bool userInitiated,
                          const std::optional<QString>& selectedThreadID);
    void openResultsProjectConversation(const ResultsProjectSummary& project, std::function<void()> completion);
    void finishResultsProjectOpen(const QString& threadID, const QString& projectID, bool wasShowingLatest);
    bool isAttentionBlocked() const;
    void handleSidebarDisplayWindow(const QJsonObject& event);
    void handleSidebarProjectRenamed(const QJsonObject& event);
    void showBackgroundResultsBanner(const DisplayWindowItem& item, const QString& threadID);
    void dismissBackgroundResultsBanner();
    const std::optional<BackgroundResultsBannerPayload>& backgroundResultsBanner() const;
    void setBackgroundResultsClock(std::function<QDateTime()> clock);
    void setBackgroundResultsDismissDelay(std::chrono::milliseconds delay);
    MissionControlOverlay* missionControlOverlay() const;
    QWidget* toolAdapterTrainingOverlay() const;
    QDialog* memoryAtlasSheet() const;
    MeshFileTransferCoordinator* meshFileTransferCoordinator() const;
    MeshFileTransferPresenter* meshFileTransferPresenter() const;
    PluginStreamBridge* pluginStreamBridge() const;

    // --- Operations ---------------------------------------------------------------------
    void refreshMenuCommandState();
    void runReadyBootstrap();
    // The tracked list load (cancels the one before) and its end.
    QCoro::Task<> reloadConversations();
    QCoro::Task<> createConversation();
    QCoro::Task<> adoptConversation(Conversation conversation);

signals:
    // The post-ready start-up sequence has run to its end.
    void postReadyStartupFinished();
    // Re-emitted from the parts: the event stream's events and the background results banner.
    void sidebarEventReceived(const QString& type, const QJsonObject& event);
    void backgroundResultsBannerChanged();

private:
    // Building (ContentViewConversations.cpp, ContentViewSidebar.cpp).
    void buildConversationParts();
    // The window's one dialog at a time, task list and status line, as its parts use them.
    ContentViewActionHooks actionHooks();
    void buildSidebar();
    // The new-conversation buttons and command: one creation at a time.
    void startCreateConversation();

    // Backend readiness (ContentViewBootstrap.cpp).
    void backendStateChanged();
    // The stored voice conversation mode follows the backend's voice session status.
    void refreshVoiceSessionStatus();
    // Each transition into ready: the training overlay comes back for a running tool-adapter job
    // (`AppState::resumeToolAdapterTrainingIfRunning`, which the training feature fills).
    QCoro::Task<> resumeToolAdapterTraining(CancelToken token);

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
    KanbanHighlightSync* m_kanban = nullptr;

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
    std::optional<QString> m_conversationActionError;
    QString m_attachedThreadID; // the thread the main chat follows

    // Flags of surfaces other parts of the window present.
    bool m_showOnboarding = false;
    bool m_showSearchAll = false;
    bool m_showCommandPalette = false;

    bool m_didRunReadyBootstrap = false;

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
    // Off: the voice workspace is in place and comes to the front while voice conversation mode is on.
    static constexpr bool stashVoiceConversationMode = false;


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



    // The hands-free voice workspace (ContentViewVoice.cpp): the window's own voice session, its
    // screen in the main column and its navigator column.
    ChatDuplexSession* cascadeVoiceSession() const { return m_cascadeVoiceSession; }
    VoiceConversationView* voiceConversationView() const;
    // Voice conversation mode is on and the voice workspace is not stashed.
    static bool voiceConversationModeAvailable();
    // In the voice mode, AppState::isVoiceActive follows the session's activity.
    void syncVoiceActiveFlag();
    // Any phase but active ends a running voice session.
    void handleScenePhaseChange(Qt::ApplicationState state);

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

    // The hands-free voice workspace.
    void buildVoiceWorkspace();
    QWidget* voiceWorkspaceView();
    void followVoiceWorkspace();
    ChatDuplexSession* m_cascadeVoiceSession = nullptr;
    QPointer<VoiceConversationView> m_voiceConversationView;

    // --- Least forms of operations the layout, actions and lifecycle areas complete ---------
public:
    void showCommandPaletteCommand();
    void showAboutCommand();
    void showLegalDocumentCommand(BundledLegalDocuments::Document document);
    void setShowSearchAll(bool show);
    void setShowShortcutCheatSheet(bool show);
    void setShowOnboarding(bool show);

    // --- Lifecycle: readiness, appearance, approvals, modal presence, status views ----------
public:
    // The parent conversation named in an activity item's metadata, if any.
    static std::optional<QString> parentThreadID(const ActivityItem& item);
    // The model name the toolbar shows for a preferences reply.
    static QString toolbarModelLabel(const QJsonObject& preferences);

    TerminalState* terminalState() const { return m_terminalState; }
    PluginDashboardViewModel* pluginDashboardViewModel() const { return m_pluginDashboard; }
    ApprovalPromptPresenter* approvalPrompts() const { return m_approvalPrompts; }
    BackendStatusView* backendStatusView() const { return m_backendStatusView; }

    void syncTerminalStream();
    void updateModalPresented();
    void scheduleModalPresentedUpdate();
    void handleBodyAppear();
    void handleBodyDisappear();
    void handleCurrentTabChange(const QString& oldThreadID, const QString& newThreadID);
    // The main chat's turn started (false to true) or ended (true to false).
    void handleThinkingChange(bool wasThinking, bool thinking);
    void mirrorAgentStatus();
    // The backend status view's "Copy support snippet".
    void copySupportSnippet();

signals:
    void showOnboardingChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void installLifecycleStateHubActions();
    void installLifecycleObservers();
    void restartServicesStoppedOnDisappear();
    void handleOpenMemoryAtlas(const QVariantMap& userInfo);
    void showBackendStatus();

    // The layout's right pane, which the lifecycle reads and sets (ContentViewLayout.cpp).
public:
    RightPane rightPane() const { return m_rightPane; }
    void setRightPane(RightPane pane);

private:
    RightPane m_rightPane = RightPane::none;

    bool m_modalUpdateQueued = false;
    QPointer<QDialog> m_onboardingSheet;
    TerminalState* m_terminalState = nullptr;
    PluginDashboardViewModel* m_pluginDashboard = nullptr;
    ApprovalPromptPresenter* m_approvalPrompts = nullptr;
    BackendStatusView* m_backendStatusView = nullptr;

    // Tasks: last, so they are cancelled before the rest goes. Work started through the
    // public operations runs on the view's own token.
    CancelToken m_viewToken;
    OwnedTask m_voiceStatusTask;
    OwnedTask m_trainingResumeTask;
    OwnedTask m_createTask;

public:
    // --- Actions: the window's tasks, search, dialogs, palette and stored-value migrations
    // (ContentViewConversations.cpp, ContentViewBranches.cpp, ContentViewDialogs.cpp,
    // ContentViewPalette.cpp, ContentViewSelectionMemory.cpp).
    static constexpr const char* memoryInspectorDefaultOffKey = "kavo_memory_inspector_default_off_v1";
    static constexpr const char* showMemoryTurnInspectorKey = "kavo_show_memory_turn_inspector";

    // Starts an action of the window that nobody waits for.
    void launchThreadTask(std::function<QCoro::Task<>(CancelToken)> body);

    void presentSearchAll();

    // The dialog shown now, if any (one at a time).
    const std::optional<QString>& folderCreationError() const { return m_folderCreationError; }
    QWidget* presentedDialog() const { return m_presentedDialog; }

    // Palette.
    QList<PaletteAction> paletteActions();
    void presentCommandPalette();
    bool showShortcutCheatSheet() const { return m_showShortcutCheatSheet; }

    // Timed dismissal of the inline status: each status stays its own full lifetime.
    void setInlineStatusLifetime(std::chrono::milliseconds lifetime) { m_inlineStatusLifetime = lifetime; }
    void presentShortcutCheatSheet();

    // Least forms of operations the layout and lifecycle work completes in place.

    // Small window functions.
    static void migrateMemoryInspectorDefaultOff();
    static void clearMainSplitAutosaveFrames();

signals:
    void dialogPresented(QWidget* dialog);

private:
    void buildNameSheets();
    void presentDialog(QWidget* dialog);
    // Closes the shown dialog if it has that name, without its answer handlers.
    void dismissPresentedDialog(const QString& objectName);
    void reportErrorFields();
    void installActionHandlers();

    std::optional<QString> m_branchCreationError;
    std::optional<QString> m_folderCreationError;
    bool m_showShortcutCheatSheet = false;
    QPointer<QWidget> m_presentedDialog;
    std::optional<InlineStatusBanner::Status> m_inlineStatus;
    std::chrono::milliseconds m_inlineStatusLifetime{5000};
    OwnedTask m_inlineStatusDismissTask;
    std::list<OwnedTask> m_actionTasks; // actions nobody waits for; they may overlap

    // --- Window layout (continued) ------------------------------------------------------------
public:
    static constexpr const char* inspectorWidthKey = "kavo_inspector_width";
    static constexpr const char* knowledgeInspectorWidthKey = "kavo_knowledge_inspector_width_v1";
    static constexpr const char* resultsInspectorWidthKey = "kavo_results_inspector_width_v1";
    static constexpr const char* vaultInspectorWidthKey = "kavo_vault_inspector_width_v1";
    static constexpr const char* sidebarColumnWidthKey = "kavo_sidebar_column_width_v1";
    static constexpr const char* verticalTabStripKey = "kavo_vertical_tab_strip_v1";
    static constexpr const char* mainSplitAutosaveName = "KavoMainSplit";
    static constexpr std::chrono::milliseconds inspectorClosingLinger{500};
    static constexpr std::chrono::milliseconds splitCollapseSuppression{550};

    // The inspector pane of the first main view of this process (runs the stored-value
    // migrations once).
    static RightPane initialRightPane();
    // The stored-pane migrations and the pane they leave (what initialRightPane computes once).
    static RightPane migrateStoredRightPane(UserDefaults& defaults);
    // Width readers of the stored values, with their clamps.
    static qreal storedRightPaneWidth();
    static qreal storedWorkspaceInspectorWidth(const QString& key);
    static qreal storedSidebarColumnWidth();
    static qreal firstColumnMinWidth(MainWorkspaceMode mode);
    // What "Balance Chat and Inspector" gives for a window `windowWidth` wide.
    static qreal balancedInspectorWidth(qreal windowWidth);
    // The toolbar's model name from the backend's preferences; empty for none.

    bool inspectorSlidIn() const { return m_inspectorSlidIn; }
    RightPane inspectorClosingPane() const { return m_inspectorClosingPane; }
    const QDateTime& inspectorClosedAt() const { return m_inspectorClosedAt; }
    qreal rightPaneWidth() const { return m_rightPaneWidth; }
    qreal knowledgeRightPaneWidth() const { return m_knowledgeRightPaneWidth; }
    qreal resultsRightPaneWidth() const { return m_resultsRightPaneWidth; }
    qreal vaultRightPaneWidth() const { return m_vaultRightPaneWidth; }
    qreal sidebarColumnWidth() const { return m_sidebarColumnWidth; }
    bool isLayoutModern() const;
    bool isBackendReadyWithBaseURL() const;

    void togglePane(RightPane pane);
    void handleEscape();
    void collapseRightPane();
    void migrateLegacyPatternInboxPane();
    void saveRightPaneWidth(qreal width);
    void saveSidebarColumnWidth(qreal width);
    void balanceChatAndInspector();

    qreal preferredRightPaneWidth() const;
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
    void showInlineStatus(const QString& message, TrustSeverity severity);
    void dismissInlineStatus();
    const std::optional<InlineStatusBanner::Status>& inlineStatus() const { return m_inlineStatus; }

    // Stored error texts that surface once as a warn status.
    void setBranchCreationError(const std::optional<QString>& text);
    void setFolderCreationError(const std::optional<QString>& text);
    void setConversationActionError(const std::optional<QString>& text);
    // Threads named by new agent activity while the user was elsewhere.
    const QSet<QString>& mentionedThreadIDs() const { return m_mentionedThreadIDs; }
    void refreshThreadMentions();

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

    // Workspace right panes (knowledge, results, vault): stored kind and visibility.
    QString knowledgeRightPaneKind() const;
    QString resultsRightPaneKind() const;
    QString vaultRightPaneKind() const;
    bool knowledgeRightPaneVisible() const;
    bool resultsRightPaneVisible() const;
    bool vaultRightPaneVisible() const;
    void toggleKnowledgeRightPane(const QString& pane);
    void toggleResultsRightPane(const QString& pane);
    void toggleVaultRightPane(const QString& pane);
    // A workspace's toggle rule: the new visibility after pressing `requested`.
    static bool workspacePaneVisibleAfterToggle(const QString& current, bool visible, const QString& requested);

    // Influence captions of the main chat.
    bool showMemoryTurnInspector() const;
    std::optional<QString> influenceCaption(bool nonTrivial, const std::optional<QString>& headline) const;
    std::optional<QString> vaultInfluenceCaption() const;
    void forwardMemoryTurnSummary(const QJsonObject& summary, const QString& threadID);
    void forwardKnowledgeTurnSummary(const QJsonObject& summary, const QString& threadID);
    void forwardVaultTurnSummary(const QJsonObject& summary, const QString& threadID);
    // Hands the current captions to the chat view.
    void refreshInfluenceCaptions();


    // The image the viewer window shows; a new one (by id) opens the viewer.
    const std::optional<ImageViewerContent>& imageViewerContent() const { return m_imageViewerContent; }
    void setImageViewerContent(const std::optional<ImageViewerContent>& content);
    void presentImageViewer();


    // Least forms of operations other areas of the window own; they complete them in place.
    QWidget* workspaceView(MainWorkspaceMode mode);
    // The documents of the pending approval when it is a document change; else empty.
    QList<DocumentChangeRow> pendingDocumentChanges() const;
    QWidget* backendStartingView();
    QWidget* backendFailedView(const QString& message);
    // The conversation an activity item names as its parent or root, if any.

signals:
    void rightPaneChanged();
    void inlineStatusChanged();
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
    void runInspectorSlide(bool opening, bool wasOpen);
    RightPaneHost* makeRightPaneHost(RightPane pane);
    QWidget* makeWorkspaceRightPaneHost(MainWorkspaceMode mode);
    // The chosen chat, related or activity pane of a workspace (ContentViewWorkspaceViews.cpp).
    QWidget* workspaceRightPane(MainWorkspaceMode mode);
    QString workspaceRightPaneKind(MainWorkspaceMode mode) const;
    QWidget* chatWorkspaceBody();
    void surfaceStoredError(std::optional<QString>& field, const std::optional<QString>& text);
    void navigateFromActivity(const ActivityItem& item);
    void openKanbanForThread(const QString& threadID);
    void focusActivityPane();
    void setWorkspacePaneVisible(MainWorkspaceMode mode, bool visible);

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
    std::optional<ImageViewerContent> m_imageViewerContent;

    bool m_inspectorSlidIn = false;
    RightPane m_inspectorClosingPane = RightPane::none;
    QDateTime m_inspectorClosedAt;
    qreal m_rightPaneWidth = 420;
    qreal m_knowledgeRightPaneWidth = 560;
    qreal m_resultsRightPaneWidth = 560;
    qreal m_vaultRightPaneWidth = 560;
    qreal m_sidebarColumnWidth = 0;
    bool m_suppressSplitAuxiliaryCollapseCallbacks = false;

    quint64 m_inlineStatusGeneration = 0;
    QSet<QString> m_mentionedThreadIDs;
    QSet<QString> m_mentionBaseline;

    bool m_toolbarRefreshQueued = false;
};
