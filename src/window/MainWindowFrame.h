#pragma once

#include "app/BackendEndpointRef.h"
#include "app/MainWorkspaceMode.h"
#include "chat/approvals/PendingShellConfirm.h"
#include "design/MainWindowLayoutState.h"
#include "design/RightPane.h"
#include "window/MainToolbarBinding.h"
#include "window/ThreadMentions.h"
#include "window/WindowPaneWidths.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ActivityItem;
class ActivityViewModel;
class AppState;
class ApprovalPromptPresenter;
class BackendEndpoint;
class BackendStatusView;
class ChatView;
class ChatViewModel;
class ConversationBranchActions;
class ConversationListModel;
class ConversationNavigator;
class ConversationSidebar;
class ConversationTabCommands;
class ConversationTabRows;
class ConversationTabs;
class ImageViewerPresenter;
class InboxActions;
class InlineStatusLine;
class InspectorSlide;
class MainChatInfluence;
class MainColumnKeys;
class MainWindowLayoutHost;
class MainWorkspaceColumn;
class MemoryInspectorViewModel;
class PluginDashboardViewModel;
class PostReadyStartup;
class PythonBackend;
class RightPaneHost;
class ScreenFittedMinimum;
class ShellConfirmPoller;
class TerminalState;
class UserDefaults;
class QWidget;

// The main window's visible shell around its workspaces: the columns handed to the layout host,
// the chat inspector and its stored pane, the remembered widths, the main column with its
// banners and the one status line, the tab rows, the toolbar and the window title.
//
// Built in two steps: the status line is there from the start (the window's parts report through
// it), the columns once the parts they show exist.
class MainWindowFrame : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* verticalTabStripKey = "kavo_vertical_tab_strip_v1";
    static constexpr const char* mainSplitAutosaveName = "KavoMainSplit";
    static constexpr std::chrono::milliseconds splitCollapseSuppression{550};

    struct Context
    {
        QPointer<PythonBackend> backend;
        BackendEndpointRef endpoint;
        AppState* appState = nullptr;
        ShellConfirmPoller* shellPoller = nullptr;
        ConversationListModel* list = nullptr;
        ConversationTabs* tabs = nullptr;
        ConversationBranchActions* branches = nullptr;
        ConversationTabCommands* tabCommands = nullptr;
        ConversationNavigator* navigator = nullptr;
        ConversationSidebar* sidebar = nullptr;
        ActivityViewModel* activity = nullptr;
        ChatView* chatView = nullptr;
        ChatViewModel* chat = nullptr;
        MemoryInspectorViewModel* memoryInspector = nullptr;
        TerminalState* terminalState = nullptr;
        PluginDashboardViewModel* pluginDashboard = nullptr;
        ApprovalPromptPresenter* approvalPrompts = nullptr;
        BackendStatusView* backendStatusView = nullptr;
        MainChatInfluence* influence = nullptr;
        PostReadyStartup* startup = nullptr;
        // What the toolbar reads of the workspaces; the frame fills in its own part.
        MainToolbarBinding::Context toolbar;
        // The workspaces, which the window keeps.
        std::function<MainWorkspaceMode()> workspaceMode;
        std::function<void(MainWorkspaceMode)> setWorkspaceMode;
        std::function<QWidget*(MainWorkspaceMode)> workspaceView;
        std::function<QWidget*(MainWorkspaceMode)> workspaceRightPane;
        std::function<void()> newConversation;
        std::function<std::optional<QString>(const ActivityItem&)> parentThreadID;
    };

    explicit MainWindowFrame(QWidget* view);
    // Builds the columns into the view and starts following what they show.
    void build(Context context);

    // The inspector pane of the first main view of this process (runs the stored-value
    // migrations once).
    static RightPane initialRightPane();
    // The stored-pane migrations and the pane they leave (what initialRightPane computes once).
    static RightPane migrateStoredRightPane(UserDefaults& defaults);
    static void clearMainSplitAutosaveFrames();

    // --- The chat inspector ------------------------------------------------------------------
    RightPane rightPane() const { return m_rightPane; }
    void setRightPane(RightPane pane);
    void togglePane(RightPane pane);
    void handleEscape();
    void collapseRightPane();
    void migrateLegacyPatternInboxPane();
    void balanceChatAndInspector();
    InspectorSlide* inspectorSlide() const { return m_inspectorSlide; }
    // The remembered widths of the inspectors and the sidebar column.
    const WindowPaneWidths& paneWidths() const { return m_paneWidths; }

    // --- What the layout shows ---------------------------------------------------------------
    bool inspectorResizable() const;
    bool rightPaneVisible() const;
    bool peekAvailable() const;
    std::optional<PendingShellConfirm> inlineShellConfirm() const;
    MainWindowLayoutState mainWindowLayoutState() const;
    MainWindowLayoutHost* mainWindowLayout() const { return m_layoutHost; }
    MainWorkspaceColumn* mainColumn() const { return m_mainColumn; }
    QWidget* auxiliaryColumn() const { return m_auxiliarySlot; }
    QWidget* auxiliaryPeekColumn() const { return m_peekSlot; }
    QWidget* consentColumn() const { return m_consentSlot; }
    RightPaneHost* inspectorHost() const;
    bool suppressSplitAuxiliaryCollapseCallbacks() const { return m_suppressSplitAuxiliaryCollapseCallbacks; }
    // The tab strip over the chat and the branch capsule of the modern layout.
    ConversationTabRows* tabRows() const { return m_tabRows; }
    MainToolbarBinding* toolbar() const { return m_toolbar; }

    // A host of `pane` (the stored pane for none) wired to the window's models.
    RightPaneHost* makeRightPaneHost(RightPane pane);
    void refreshWindowLayout();
    // Gives the layout what the views shown need now, when that changed since its last state.
    void followShownViewsNeeds();
    // The main column's content: the start-up or failure view, or the workspace in front.
    void refreshWorkspaceContent();
    void refreshWindowTitle();

    // --- Status, alerts and the image viewer -------------------------------------------------
    // The window's one transient status line.
    InlineStatusLine* statusLine() const { return m_statusLine; }
    // Threads named by new agent activity while the user was elsewhere.
    const ThreadMentions& threadMentions() const { return m_mentions; }
    // The modal alert of navigation failures; tests answer it through this hook.
    std::function<void(const QString& title, const QString& message)> navigationAlertPresenter;
    void showNavigationAlert(const QString& title, const QString& message);
    // The image the viewer window shows; a new one (by id) opens the viewer.
    ImageViewerPresenter* imageViewer() const { return m_imageViewer; }

signals:
    void rightPaneChanged();
    void windowLayoutChanged();

private:
    // Sets what the views shown need at their narrowest (main column, sidebar, inspector).
    void fillShownViewsNeeds(MainWindowLayoutState& state) const;
    bool isLayoutModern() const;
    bool isBackendReadyWithBaseURL() const;
    bool hasWorkspaceInspector() const;
    MainWorkspaceMode workspaceMode() const { return m_context.workspaceMode(); }
    QString currentTabThreadID() const;
    void buildTabRows();
    void observeLayoutInputs();
    void handleLayoutAppear();
    void refreshAuxiliaryColumn();
    void refreshPeekColumn();
    void refreshConsentColumn();
    void refreshTabStrips();
    QWidget* makeWorkspaceRightPaneHost(MainWorkspaceMode mode);
    void navigateFromActivity(const ActivityItem& item);

    QWidget* const m_view;
    Context m_context;
    InlineStatusLine* m_statusLine = nullptr;
    ImageViewerPresenter* m_imageViewer = nullptr;
    RightPane m_rightPane = RightPane::none;
    InspectorSlide* m_inspectorSlide = nullptr;
    WindowPaneWidths m_paneWidths;
    bool m_suppressSplitAuxiliaryCollapseCallbacks = false;
    ThreadMentions m_mentions;

    MainWindowLayoutHost* m_layoutHost = nullptr;
    ScreenFittedMinimum* m_minimumSize = nullptr;
    MainWorkspaceColumn* m_mainColumn = nullptr;
    MainToolbarBinding* m_toolbar = nullptr;
    QWidget* m_auxiliarySlot = nullptr;
    MainColumnKeys* m_mainColumnKeys = nullptr;
    QWidget* m_peekSlot = nullptr;
    QWidget* m_consentSlot = nullptr;
    QWidget* m_chatWorkspace = nullptr;
    ConversationTabRows* m_tabRows = nullptr;
    QPointer<RightPaneHost> m_inspectorHost;
    QPointer<RightPaneHost> m_peekHost;
    QString m_peekHostThreadID;
    QString m_auxiliaryContentKey; // what the inspector column shows now
};
