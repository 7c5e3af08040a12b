#pragma once

#include "activity/ActivityItem.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"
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

class AccessibleAnnouncement;
class ActivityItem;
class ActivityViewModel;
class ConversationNameSheets;
class ConversationSidebar;
class ConversationTabCommands;
class EncryptionNotice;
class ConversationRequestQueue;
class InboxActions;
class QHideEvent;
class QShowEvent;
class AppState;
class BackendEndpoint;
class BackgroundAgentManager;
class BackgroundThreadListener;
class BootProgressModel;
class ChatView;
class ChatViewModel;
class MainWindowFrame;
class MainWorkspaces;
class VaultWorkspaceBridge;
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
    // Creates a conversation and, once made, shows it with its composer focused.
    QCoro::Task<> createConversationToWriteIn(CancelToken token);

    // The main chat follows the selected tab (ContentViewConversations.cpp).
    void followCurrentTab();
    // The open conversation, when erased, closes: the first listed one opens in its place. Unsent
    // text of the erased ones comes into its composer.
    void closeErasedConversation(const QSet<QString>& erased);
    // The Trash emptied of the open conversation hands the keys to the message field at once:
    // what is typed as its question closes goes where the erased one's unsent text goes on to.
    void giveComposerTheKeys(const QSet<QString>& erasing);
    // Whether the open conversation (or the tab root shown) is one of these.
    bool showsAnyOf(const QSet<QString>& threadIDs) const;
    // The first listed conversation, or none when none is left.
    void showConversationInPlaceOfErased();
    // After a restore, unsent text of conversations the restored store lacks comes into the
    // composer of the conversation shown.
    void adoptDraftsOfReplacedConversations();

    QCoro::Task<> sendServiceText(CancelToken token, QString text);
    // The chat shows a conversation of the list that holds no message of the user yet.
    bool showsUnusedConversation() const;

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
    BackendEndpointRef m_endpoint;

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
    // A conversation made to write in is heard by its title: the keys stay in the composer, so no
    // focus move tells of it.
    AccessibleAnnouncement* m_newConversationHeard = nullptr;

    // Owned feature objects and views.
    ChatViewModel* m_chatViewModel = nullptr;
    ChatView* m_chatView = nullptr;
    ShellConfirmPoller* m_shellPoller = nullptr;
    ActivityViewModel* m_activity = nullptr;
    BackgroundThreadListener* m_bgThreadListener = nullptr;
    SidebarListState* m_sidebarState = nullptr;
    ConversationSidebar* m_sidebar = nullptr;

    // --- The workspaces beside the chat: their models, modes and views (MainWorkspaces), and
    // the state hub's actions (ContentViewHub.cpp) ----------------------------------------------
public:
    MainWorkspaces* workspaces() const { return m_workspaces; }
    void installStateHubActions();

private:
    // Built before the other parts, which take its models (ContentViewWorkspaces.cpp).
    void buildWorkspaces();
    MainWorkspaces* m_workspaces = nullptr;

    // --- Lifecycle: the view's appearing and going reach its lifecycle part -----------------
protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Tasks: last, so they are cancelled before the rest goes. Work started through the
    // public operations runs on the view's own token.
    CancelToken m_viewToken;
    OwnedTask m_createTask;

public:
    // --- Actions: the window's tasks (ContentViewConversations.cpp) ---------------------------
    // Starts an action of the window that nobody waits for.
    void launchThreadTask(std::function<QCoro::Task<>(CancelToken)> body);

private:
    std::list<OwnedTask> m_actionTasks; // actions nobody waits for; they may overlap

    // --- Window layout: the columns, the inspector, the toolbar and the status line ------------
public:
    MainWindowFrame* frame() const { return m_frame; }

private:
    // The frame is there from the start; its columns come once the parts they show exist.
    void buildWindowLayout();

    MainWindowFrame* m_frame = nullptr;
};
