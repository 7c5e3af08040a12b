#pragma once

#include "platform/OwnedTask.h"
#include "window/Conversation.h"
#include "window/ConversationFolder.h"
#include "window/ConversationService.h"
#include "window/ContentViewListRules.h"
#include "window/sidebar/SidebarDropEnvironment.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <list>
#include <optional>

class ActivityViewModel;
class AppState;
class BackendEndpoint;
class BackgroundAgentManager;
class BackgroundThreadListener;
class BootProgressModel;
class ChatView;
class ChatViewModel;
class PythonBackend;
class ShellConfirmPoller;
class SidebarColumnView;
class SidebarConversationListView;
class SidebarListState;
class SidebarModeRail;
class TrackedTaskSlot;

// The main window's content: the mode rail and conversation list beside the chat of the
// selected conversation's selected tab. It keeps the window's copy of the backend's
// conversation store (list, trash, folders, the sidebar's mixed order), the selection and the
// tabs, and starts the window's services each time the backend becomes ready.
class ContentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* lastSelectedThreadKey = "kavo_last_selected_thread_v1";
    static constexpr const char* quickFolderIDKey = "kavo_quick_folder_id";
    static constexpr const char* shownEncryptionNoticeKey = "kavo_shown_encryption_notice";
    static constexpr const char* voiceConversationModeKey = "voice_conversation_mode_enabled";
    // Retries after empty list replies between two non-empty ones, and their spacing.
    static constexpr int maxEmptyListRetries = 8;
    static constexpr std::chrono::milliseconds emptyListRetryDelay{2000};
    static constexpr std::chrono::milliseconds modelWatchLimit{12000};

    ContentView(PythonBackend* backend, AppState* appState, BackgroundAgentManager* bgAgent, BootProgressModel* bootProgress,
                QWidget* parent = nullptr);
    ~ContentView() override;

    // Stores the thread id, or removes the key for none.
    static void rememberSelectedThread(const QString& threadID);

    // --- State ------------------------------------------------------------------------
    const QList<Conversation>& conversations() const { return m_conversations; }
    const QList<ConversationFolder>& folders() const { return m_folderLayout.folders; }
    const QList<Conversation>& trashedConversations() const { return m_trashedConversations; }
    const QStringList& sidebarOrder() const { return m_folderLayout.sidebarOrder; }
    const QStringList& folderDisplayOrder() const { return m_folderLayout.folderDisplayOrder; }
    QSet<QString> expandedFolderIDs() const;
    const std::optional<Conversation>& selectedConversation() const { return m_selectedConversation; }
    QSet<QString> selectedConversationIDs() const;
    const QStringList& openTabThreadIDs() const { return m_openTabThreadIDs; }
    int selectedTabIndex() const { return m_selectedTabIndex; }
    const QHash<QString, BranchMetadataEntry>& branchMetadata() const { return m_branchMetadata; }
    bool conversationListLoadedOnce() const { return m_conversationListLoadedOnce; }
    int emptyListRetryCount() const { return m_emptyListRetryCount; }
    bool didRunReadyBootstrap() const { return m_didRunReadyBootstrap; }
    bool showOnboarding() const { return m_showOnboarding; }
    bool showEncryptionNotice() const { return m_showEncryptionNotice; }
    const QString& activeModelDisplayName() const { return m_activeModelDisplayName; }
    const std::optional<QString>& conversationActionError() const { return m_conversationActionError; }
    // The selected tab's thread; empty when no tab is selected.
    QString currentTabThreadID() const;

    void setSelectedConversation(const std::optional<Conversation>& conversation);
    void setSelectedConversationIDs(const QSet<QString>& ids);
    void selectTab(int index);

    ChatView* chatView() const { return m_chatView; }
    ChatViewModel* chatViewModel() const { return m_chatViewModel; }
    ShellConfirmPoller* shellPoller() const { return m_shellPoller; }
    ActivityViewModel* activityViewModel() const { return m_activity; }
    SidebarConversationListView* conversationList() const { return m_conversationList; }
    SidebarModeRail* modeRail() const { return m_modeRail; }
    SidebarColumnView* sidebarColumn() const { return m_sidebarColumn; }
    SidebarListState* sidebarState() const { return m_sidebarState; }
    const ConversationService& conversationService() const { return m_conversationService; }

    // --- Operations ---------------------------------------------------------------------
    void refreshMenuCommandState();
    void runReadyBootstrap();
    // The tracked list load (cancels the one before) and its end.
    QCoro::Task<> reloadConversations();
    QCoro::Task<> createConversation();
    QCoro::Task<> adoptConversation(Conversation conversation);
    QCoro::Task<> sendServiceText(QString text);
    // A fresh view of the sidebar state for one drop.
    SidebarDropEnvironment makeDropEnvironment();

signals:
    void conversationsChanged();
    void selectionChanged();
    void tabsChanged();
    // The post-ready start-up sequence has run to its end.
    void postReadyStartupFinished();

private:
    // Building (ContentView.cpp, ContentViewSidebar.cpp).
    void buildSidebar();
    void pushSidebarContent();
    void wireSidebarActions();
    void installStateHubActions();

    // Backend readiness (ContentViewBootstrap.cpp).
    void backendStateChanged();
    // The board's batches tell the chat which conversations' tasks moved.
    void installKanbanLifecycleHandler();
    void startSidebarStream();
    QCoro::Task<> runSidebarStream(CancelToken token, QUrl baseURL);
    void scheduleSidebarReload();
    QCoro::Task<> refreshVoiceSessionStatus(CancelToken token);
    QCoro::Task<> runPostReadyStartup(CancelToken token);
    QCoro::Task<> loadStartupPreferences(CancelToken token);
    QCoro::Task<> checkOnboardingStatus(CancelToken token);
    QCoro::Task<> refreshActiveModelLabel(CancelToken token);
    void finishBootIfComplete();
    void handleBootFinished();
    void allowProactiveWelcome();

    // The list (ContentViewConversations.cpp).
    QCoro::Task<> loadConversations(CancelToken token);
    QCoro::Task<> runTrackedListLoad(CancelToken token);
    void scheduleEmptyListRetry();
    void applyConversations(const QList<Conversation>& conversations);
    void sanitizeSidebarSelection();
    void placeConversationAtTop(const Conversation& conversation);
    QCoro::Task<> reloadAfterListChange();
    QCoro::Task<> organizeForDrop(QString threadID, std::optional<QString> folderID);
    QCoro::Task<> persistFolderOrder();
    void runListChange(std::function<QCoro::Task<>(CancelToken, BackendConnection)> change);

    // Selection and tabs (ContentViewTabs.cpp).
    void reconcileSidebarSelection(const QSet<QString>& selection);
    void handleSelectedConversationChange();
    QCoro::Task<> announceCurrentThread(CancelToken token, QString threadID);
    QCoro::Task<> loadBranches(CancelToken token, QString rootThreadID);
    quint64 startBranchLoad(const QString& rootThreadID);
    void followCurrentTab();

    std::optional<BackendConnection> connection() const;
    // Brings the chat workspace to the front.
    void setWorkspaceModeToChat();
    QCoro::Task<> createConversation(CancelToken token);
    QCoro::Task<> adoptConversation(CancelToken token, Conversation conversation);
    QCoro::Task<> sendServiceText(CancelToken token, QString text);
    QCoro::Task<> reloadConversations(CancelToken token);

    // Environment objects.
    QPointer<PythonBackend> m_backend;
    QPointer<AppState> m_appState;
    QPointer<BackgroundAgentManager> m_bgAgent;
    QPointer<BootProgressModel> m_bootProgress;
    QPointer<BackendEndpoint> m_endpoint;

    // Conversation list, folders and selection.
    QList<Conversation> m_conversations;
    SidebarFolderLayout m_folderLayout;
    std::optional<Conversation> m_selectedConversation;
    std::optional<QString> m_sidebarSelectionAnchorThreadID;
    QList<Conversation> m_trashedConversations;
    bool m_emptyTrashInFlight = false;
    bool m_conversationListLoadedOnce = false;
    quint64 m_listLoadsStarted = 0;
    quint64 m_lastAppliedListLoad = 0;
    int m_emptyListRetryCount = 0;
    std::optional<QString> m_conversationActionError;

    // Tabs.
    QStringList m_openTabThreadIDs;
    int m_selectedTabIndex = 0;
    QHash<QString, BranchMetadataEntry> m_branchMetadata;
    QString m_attachedThreadID; // the thread the main chat follows

    // Flags of surfaces other parts of the window present.
    bool m_showOnboarding = false;
    bool m_showSearchAll = false;
    bool m_showCommandPalette = false;
    bool m_showEncryptionNotice = false;
    int m_recentlyClosedBranchCount = 0;
    QString m_activeModelDisplayName;

    bool m_didRunReadyBootstrap = false;
    bool m_mlxEnabled = false;

    const ConversationService m_conversationService;

    // Owned feature objects and views.
    ChatViewModel* m_chatViewModel = nullptr;
    ChatView* m_chatView = nullptr;
    ShellConfirmPoller* m_shellPoller = nullptr;
    ActivityViewModel* m_activity = nullptr;
    BackgroundThreadListener* m_bgThreadListener = nullptr;
    SidebarListState* m_sidebarState = nullptr;
    SidebarModeRail* m_modeRail = nullptr;
    SidebarColumnView* m_sidebarColumn = nullptr;
    SidebarConversationListView* m_conversationList = nullptr;
    TrackedTaskSlot* m_loadConversationsTask = nullptr;
    TrackedTaskSlot* m_loadTabsTask = nullptr;

    // Tasks: last, so they are cancelled before the rest goes. Work started through the
    // public operations runs on the view's own token.
    CancelToken m_viewToken;
    OwnedTask m_sidebarSSETask;
    OwnedTask m_sidebarReloadDebounceTask;
    OwnedTask m_switchThreadTask;
    OwnedTask m_emptyListRetryTask;
    OwnedTask m_voiceStatusTask;
    OwnedTask m_postReadyTask;
    std::list<OwnedTask> m_listChangeTasks; // list operations may overlap
    OwnedTask m_createTask;
};
