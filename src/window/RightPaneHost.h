#pragma once

#include "activity/ActivityItem.h"
#include "activity/AttentionStripView.h"
#include "app/ImageViewerContent.h"
#include "design/KavoLayout.h"
#include "design/RightPane.h"
#include "platform/ValueBinding.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityFeedView;
class ActivityViewModel;
class InspectorPaneScroll;
class AppState;
class ChatViewModel;
class MemoryInspectorViewModel;
class PluginDashboardViewModel;
class PythonBackend;
class QVBoxLayout;
class SessionStatusCardView;
class ShellApprovalReviewStrip;
class ShellConfirmPoller;
class SubagentTracker;
class TerminalState;

// Gives content the themed panel surface when enabled; otherwise leaves it (or takes the surface
// off content that had it).
struct InspectorPanelSurface
{
    bool enabled = false;

    void apply(QWidget* content) const;
};

// The activity pane: the attention strip, the approval review strip and the session status card
// at their natural heights over the activity feed, which takes the rest.
class RightPaneActivityColumn : public QWidget
{
    Q_OBJECT
public:
    RightPaneActivityColumn(AttentionStripView* attention, ShellApprovalReviewStrip* review, SessionStatusCardView* card,
                            ActivityFeedView* feed, QWidget* parent = nullptr);

    AttentionStripView* attentionStrip() const { return m_attention; }
    ShellApprovalReviewStrip* reviewStrip() const { return m_review; }
    SessionStatusCardView* statusCard() const { return m_card; }
    ActivityFeedView* feed() const { return m_feed; }
    QVBoxLayout* stack() const { return m_stack; }

    // Spacing, padding and surface of the layout.
    void applyLayout(KavoLayout layout);

protected:
    bool event(QEvent* event) override;

private:
    QVBoxLayout* m_stack;
    AttentionStripView* m_attention;
    ShellApprovalReviewStrip* m_review;
    SessionStatusCardView* m_card;
    ActivityFeedView* m_feed;
};

// The content of the chat workspace's inspector column: one pane view for the current pane,
// wired to the models the main content view owns, scrolling where the column is too low for it.
// It has no chrome and keeps no state.
class RightPaneHost : public QWidget
{
    Q_OBJECT
public:
    struct Fields
    {
        RightPane rightPane = RightPane::none;
        QUrl url;
        PythonBackend* backend = nullptr;
        QString currentTabThreadID;
        ValueBinding<std::optional<ImageViewerContent>> imageViewerContent;
        TerminalState* terminalState = nullptr;
        PluginDashboardViewModel* pluginDashboardViewModel = nullptr;
        ActivityViewModel* activityViewModel = nullptr;
        MemoryInspectorViewModel* memoryInspectorViewModel = nullptr;
        ChatViewModel* chatViewModel = nullptr;
        ShellConfirmPoller* shellPoller = nullptr;
        SubagentTracker* subagentTracker = nullptr;
        // Lets the memory pane open the atlas and the library in this window.
        AppState* appState = nullptr;
        std::function<void(const ActivityItem&)> onNavigateFromActivity;
        std::function<void(const QString&)> onOpenKanbanForThread;
        std::function<void()> onCopyDiagnostics;
        std::function<void()> onShellActivate;
        std::function<void()> onBackendStart;
        std::function<void()> onFocusActivity;
    };

    static constexpr int modernSpacing = 12;
    static constexpr int classicSpacing = 8;
    static constexpr int modernPadding = 14;
    static constexpr int classicPadding = 8;

    explicit RightPaneHost(Fields fields, QWidget* parent = nullptr);

    RightPane rightPane() const { return m_fields.rightPane; }
    // Replaces the pane view with a fresh one for `pane`.
    void setRightPane(RightPane pane);

    const QString& currentTabThreadID() const { return m_fields.currentTabThreadID; }
    // Another tab's thread for a pane that follows it in place (the live view, whose page switches
    // by script); false when the pane must be built anew for it.
    bool followThreadInPlace(const QString& threadID);

    // The one pane view shown: an empty widget for none.
    QWidget* paneView() const { return m_pane; }
    // Where the pane view scrolls when the column is lower than the pane needs.
    InspectorPaneScroll* paneScroll() const { return m_scroll; }
    // The width the pane shows in without scrolling sideways.
    int widthWithoutScrolling() const;
    // The activity pane's column, when that pane is shown.
    RightPaneActivityColumn* activityColumn() const;

    // What a press of an attention pill does.
    void handleAttentionAction(AttentionStripView::AttentionKind kind) const;

    // Busy while the chat's send button shows "stop" or the chat is thinking.
    static bool isAgentBusy(const ChatViewModel* chat);

private:
    void rebuild();
    QWidget* buildPane();
    RightPaneActivityColumn* buildActivityColumn();
    QWidget* buildMemoryPane();

    Fields m_fields;
    QVBoxLayout* m_frame;
    InspectorPaneScroll* m_scroll = nullptr;
    QWidget* m_pane = nullptr;
};
