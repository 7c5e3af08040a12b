#pragma once

#include "chat/bubbles/MessageBubbleRowInputs.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolWorkPanelView.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatTranscriptItem.h"
#include "chat/transcript/MessageRowContent.h"
#include "design/FailureShake.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChatFindController;
class ChatTailPinning;
class ChatViewModel;
class MarkdownRenderCache;
class MessageBubbleRow;
class MessageBubbleRowActions;
class QVariantAnimation;
class TranscriptEdgeFade;
class TranscriptScrollerGutter;
class TranscriptWorkPanelRow;
class WorkspaceTopControlsClearance;

// What decides which messages the transcript shows.
struct TranscriptDisplayOptions
{
    bool isTransitioning = false;
    bool showThinkBubbles = false;
    bool showToolBubblesInChat = true;
    QString searchText;

    bool operator==(const TranscriptDisplayOptions&) const = default;
};

// The scrolling transcript of one conversation. Only the rows near the viewport exist as
// widgets: every other row is a height (measured once per id, width and revision, estimated
// until then) in a column of offsets. Rows are keyed by their item's stable id and updated in
// place, so a streaming reply touches only its own row. Stacks, top to bottom: the empty state,
// one row per transcript item, the knowledge nudge, the agent activity row and a 1-point bottom
// anchor. The host supplies the empty state, nudge and activity widgets.
class ChatMessageList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kActivityRowHeight = 36;
    static constexpr int kModernTopExtra = 40; // 2 + 28 + 10 below the window's top chrome

    explicit ChatMessageList(ChatViewModel* viewModel, QWidget* parent = nullptr);
    ~ChatMessageList() override;

    // Visibility rules of the transcript, in order: nothing during a thread switch, hidden
    // kinds dropped, "recorded, not authoritative" user notes turned into system bubbles,
    // thinking and tool bubbles per the settings, then the find text.
    static QList<ChatMessage> visibleMessages(const QList<ChatMessage>& messages, const TranscriptDisplayOptions& options);
    // A user note made into what the transcript shows; nothing when no text remains.
    static std::optional<ChatMessage> normalizedForDisplay(const ChatMessage& message);
    static bool hasVisibleUserMessage(const QList<ChatMessage>& messages);
    // Whether a message stays while tool bubbles are hidden.
    static bool toolBubbleShowsCard(const ChatMessage& message);
    // A tool bubble that carries an in-chat offer stands alone instead of joining a panel.
    static bool carriesOffer(const ChatMessage& message);
    static std::optional<QUuid> lastAgentMessageID(const QList<ChatMessage>& visible);
    // The activity row is left out only when all four are absent.
    static bool showsActivityRow(bool replyRunning, bool hasFactCheckAdvisors, bool hasBackgroundWork, bool anyVisible);

    ChatViewModel* viewModel() const;
    ChatFindController* find() const { return m_find; }
    ChatTailPinning* tailPinning() const { return m_pinning; }
    TranscriptEdgeFade* edgeFade() const { return m_edgeFade; }
    MarkdownRenderCache* renderCache() const { return m_cache.get(); }
    // What the bubbles' controls do; a bubble factory binds them to its message.
    MessageBubbleRowActions* rowActions() const { return m_actions; }

    // Settings; each defaults to its stored user default and follows it.
    void setShowThinkBubbles(bool show);
    void setShowToolBubblesInChat(bool show);
    void setPostTurnKbNudgeEnabled(bool enabled);
    void setModernLayout(bool modern);
    bool isModernLayout() const { return m_modern; }
    void setInfluenceCaptions(const InfluenceCaptions& captions);
    void setHasFactCheckAdvisors(bool advisors);
    // Bubbles come from here; the default shows plain Markdown text. A content is made for one
    // message and only ever updated with newer states of that message.
    void setRowContentFactory(MessageRowContentFactory factory);

    // What a finished agent reply's turn saved in Results, for the reply at `position` of the
    // conversation's messages. The window installs it; while none is installed no reply shows
    // the compact Results line.
    using ResultsCompactSummaryBuilder =
        std::function<std::optional<ResultsCommitToolSummary>(const QList<ChatMessage>& messages, qsizetype position)>;
    static void setResultsCompactSummaryBuilder(ResultsCompactSummaryBuilder builder);

    // Host widgets, reparented into the list. Any may be null.
    void setEmptyStateWidget(QWidget* widget);
    void setKnowledgeNudgeWidget(QWidget* widget);
    void setActivityRowWidget(QWidget* widget);

    // The owner asks to jump to the message at this index of the view model's messages.
    void setScrollToMessageIndex(std::optional<int> index);
    std::optional<int> scrollToMessageIndex() const { return m_scrollToMessageIndex; }

    const QList<ChatMessage>& visibleMessageList() const { return m_visible; }
    const QList<ChatTranscriptItem>& transcriptItems() const { return m_items; }
    bool showsEmptyState() const { return m_showsEmptyState; }
    bool showsActivityRow() const;
    bool showsKnowledgeNudge() const;

    // Geometry, for the host and for tests.
    int contentHeight() const;
    int scrollOffset() const;
    int maxScrollOffset() const;
    // The content rectangle of the row with this item id ("msg-…", "panel-…"), or of
    // "chat_bottom_anchor"; empty when there is none.
    QRect rowRect(const QString& itemID) const;
    // Rows that exist as widgets now.
    int liveRowCount() const;
    MessageBubbleRow* messageRow(const QUuid& messageID) const;
    TranscriptWorkPanelRow* panelRow(const QString& itemID) const;
    // Rows measured from their widgets since the list was created.
    int measuredRowCount() const { return m_measureCount; }

    // Jumps so that the message's row is at the top; false when it has no row.
    bool scrollToMessage(const QUuid& messageID, bool animated);
    void scrollToBottom(bool animated);
    // Runs the jump requests of the owner and the find bar.
    void scrollToRequestedMessage();
    // Rebuilds from the view model now instead of on the next turn of the event loop.
    void reloadNow();
    // A change waits for the next rebuild: what the list shows is not yet what it will show.
    bool isReloadScheduled() const { return m_reloadScheduled; }

signals:
    void showsEmptyStateChanged(bool shown);
    // The empty state came into view or a thread switch ended while it was shown.
    void rotateChatHintsRequested();
    void scrollToMessageIndexChanged(std::optional<int> index);
    // The visible messages or transcript items were rebuilt.
    void transcriptChanged();
    // A conversation switch took away the row holding the keys; they are nowhere until placed.
    void keysLeftWithTheirRows();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Home and End, with or without Ctrl, go to the transcript's start and end.
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class SlotKind { EmptyState, Item, Nudge, Activity, Anchor };
    struct RowKey
    {
        QUuid id;
        bool panel = false;
        bool operator==(const RowKey&) const = default;
    };
    friend size_t qHash(const RowKey& key, size_t seed) { return qHash(key.id, seed) ^ size_t(key.panel); }
    // The row that shows the message: its own, or the work panel a tool bubble lies in.
    RowKey rowKeyHolding(const QUuid& messageID) const;
    struct Slot
    {
        SlotKind kind = SlotKind::Item;
        int item = -1;
        RowKey key;
        quint64 revision = 0;
    };
    struct Height
    {
        int width = -1;
        quint64 revision = 0;
        int height = 0;
        bool exact = false;
    };
    struct LiveRow
    {
        QPointer<QWidget> widget;
        quint64 revision = 0;
    };

    void scheduleReload();
    void reload();
    TranscriptDisplayOptions displayOptions() const;
    MessageBubbleRowInputs inputsFor(int itemIndex) const;
    // The reply's Results line, worked out once per state of its turn.
    std::optional<ResultsCommitToolSummary> compactSummaryFor(int itemIndex) const;
    static RowKey keyOf(const ChatTranscriptItem& item);
    // Appends the visible ones of `messages` from `from` on, with their indices when asked.
    static void appendVisible(const QList<ChatMessage>& messages, qsizetype from, const TranscriptDisplayOptions& options,
                              QList<ChatMessage>& visible, std::vector<qsizetype>* sources);
    static bool sameItem(const ChatTranscriptItem& a, const ChatTranscriptItem& b);

    int contentWidth() const;
    int topMargin() const;
    int slotHeight(int index);
    int estimateHeight(const Slot& slot, int width) const;
    void recomputeOffsets(size_t from = 0);
    int slotAt(int y) const;
    void layoutRows(bool prefetch);
    QWidget* realize(int slotIndex);
    void refreshLiveMessageRows();
    void releaseRow(const RowKey& key);
    QWidget* fixedWidget(SlotKind kind) const;
    int measureWidget(QWidget* widget, int width);
    void updateScrollRange();
    void setScrollOffset(int offset);
    void reportGeometry();
    void startJump(int target, bool tail, int durationMs, bool linear, const QUuid& message);
    void onThreadSwitchChanged();
    void updateEmptyState(bool shows);

    QPointer<ChatViewModel> m_viewModel;
    ChatFindController* m_find;
    ChatTailPinning* m_pinning;
    MessageBubbleRowActions* m_actions;
    TranscriptEdgeFade* m_edgeFade = nullptr;
    // What floats over the list's top (the canvas's control row, its tab row) lies outside its
    // viewport, so no text scrolls under it.
    WorkspaceTopControlsClearance* m_floatingClearance = nullptr;
    TranscriptScrollerGutter* m_gutter = nullptr;
    std::unique_ptr<MarkdownRenderCache> m_cache;
    MessageRowContentFactory m_factory;

    bool m_showThinkBubbles = false;
    bool m_showToolBubblesInChat = true;
    bool m_postTurnKbNudgeEnabled = true;
    bool m_modern = false;
    bool m_hasAdvisors = false;
    InfluenceCaptions m_captions;
    std::optional<int> m_scrollToMessageIndex;

    // What the list was built from last time, to rebuild only after the first change.
    QList<ChatMessage> m_source;
    TranscriptDisplayOptions m_builtOptions;
    // The earliest message index changed since the last rebuild, as the view model reported.
    qsizetype m_messagesChangedFrom = 0;
    bool m_built = false;
    QList<ChatMessage> m_visible;
    std::vector<qsizetype> m_visibleSource; // index in m_source of each visible message
    std::vector<qsizetype> m_itemStart;     // index in m_visible of each item's first message
    QHash<QUuid, int> m_visiblePosition;
    QList<ChatTranscriptItem> m_items;
    std::optional<QUuid> m_lastAgentID;
    bool m_replyRunning = false;
    bool m_showsEmptyState = false;
    bool m_wasTransitioning = false;
    bool m_appeared = false;

    std::vector<Slot> m_slots;
    std::vector<int> m_offsets; // top of each slot, plus the end
    QHash<RowKey, int> m_slotOfKey;
    QHash<RowKey, Height> m_heights;
    QHash<RowKey, LiveRow> m_live;
    QHash<QUuid, ToolWorkPanelView::ViewState> m_panelStates;
    // Results lines of the replies shown so far; dropped with their rows at a rebuild.
    mutable QHash<QUuid, std::optional<ResultsCommitToolSummary>> m_compactSummaries;
    quint64 m_nextRevision = 1;
    int m_measureCount = 0;

    QPointer<QWidget> m_emptyState;
    QPointer<QWidget> m_nudge;
    QPointer<QWidget> m_activity;
    QWidget* m_anchor;

    bool m_reloadScheduled = false;
    bool m_prefetchScheduled = false;
    bool m_inLayout = false;
    // Which of the fixed rows (by slot kind) the last layout placed, so arrivals can be told.
    std::array<bool, 5> m_fixedPresent{};
    bool m_entrancesArmed = false;
    QVariantAnimation* m_jump = nullptr;
};
