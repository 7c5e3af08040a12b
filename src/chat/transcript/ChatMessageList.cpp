#include "chat/transcript/ChatMessageList.h"

#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/bubbles/MessageBubbleRowActions.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatTailPinning.h"
#include "chat/transcript/ChatViewSupport.h"
#include "chat/transcript/MarkdownMessageRowContent.h"
#include "chat/transcript/TranscriptEdgeFade.h"
#include "chat/transcript/TranscriptScrollBar.h"
#include "chat/transcript/TranscriptScrollerGutter.h"
#include "chat/transcript/TranscriptWorkPanelRow.h"
#include "design/KavoLayout.h"
#include "design/ThemeLookup.h"
#include "design/WorkspaceTopControlsClearance.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/UserDefaults.h"
#include "text/MarkdownRenderCache.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QString kShowThinkKey = QStringLiteral("kavo_show_think_bubbles");
const QString kShowToolsKey = QStringLiteral("kavo_show_tool_bubbles_in_chat");
const QString kNudgeKey = QStringLiteral("kavo_post_turn_kb_nudge_enabled");
const QString kNoiseMarker = QStringLiteral("recorded, not authoritative");

bool isUserNote(const ChatMessage& message)
{
    return message.isUser() && message.bubbleType == BubbleType::user
        && message.text.contains(kNoiseMarker, Qt::CaseInsensitive);
}

ChatMessageList::ResultsCompactSummaryBuilder& chatResultsCompactSummaryBuilder()
{
    static ChatMessageList::ResultsCompactSummaryBuilder builder;
    return builder;
}
} // namespace

ChatMessageList::ChatMessageList(ChatViewModel* viewModel, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_viewModel(viewModel),
      m_find(new ChatFindController(this)),
      m_pinning(new ChatTailPinning(this)),
      m_actions(new MessageBubbleRowActions(viewModel, this)),
      m_cache(std::make_unique<MarkdownRenderCache>(512)),
      m_anchor(new QWidget(viewport()))
{
    setFrameShape(QFrame::NoFrame);
    // The transcript draws no focus of its own: Tab passes on to the rows' controls, a click
    // still lets the keys scroll it.
    setFocusPolicy(Qt::ClickFocus);
    // Named for a screen reader, which hears it take the focus from a click.
    setAccessibleName(tr("Messages"));
    setVerticalScrollBar(new TranscriptScrollBar(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(24);
    m_anchor->setObjectName(QStringLiteral("chat_bottom_anchor"));
    m_anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_factory = MarkdownMessageRowContent::factory(m_cache.get());

    viewport()->setAutoFillBackground(true);
    // The room above the viewport, under what floats over the list, in the viewport's fill.
    setAutoFillBackground(true);
    m_floatingClearance = WorkspaceTopControlsClearance::apply(this, KavoLayout::Classic, ThemeLookup::currentTheme());
    m_floatingClearance->setAppliesMargins(false);
    connect(m_floatingClearance, &WorkspaceTopControlsClearance::insetChanged, this, [this] {
        // The viewport's new height lays the rows out again, with the scrolled margin left.
        setViewportMargins(0, int(std::lround(m_floatingClearance->currentInset())), 0, 0);
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        QPalette palette = viewport()->palette();
        // A scroll area's viewport fills with Base, not Window.
        palette.setColor(QPalette::Window, theme.surface.canvas);
        palette.setColor(QPalette::Base, theme.surface.canvas);
        viewport()->setPalette(palette);
        setPalette(palette);
        m_floatingClearance->setTheme(theme);
        // Colours live in the renderings: start over and restyle the rows that exist.
        m_cache->clear();
        m_heights.clear();
        for (auto it = m_live.begin(); it != m_live.end(); ++it) {
            if (auto* row = qobject_cast<MessageBubbleRow*>(it->widget.data()); row && row->content())
                row->content()->setInputs(row->inputs());
        }
        layoutRows(false);
    });

    m_edgeFade = new TranscriptEdgeFade(viewport());
    m_edgeFade->setEnabled(false);
    m_gutter = new TranscriptScrollerGutter(this, viewport());

    UserDefaults& defaults = UserDefaults::standard();
    m_showThinkBubbles = defaults.boolValue(kShowThinkKey, false);
    m_showToolBubblesInChat = defaults.boolValue(kShowToolsKey, true);
    m_postTurnKbNudgeEnabled = defaults.boolValue(kNudgeKey, true);
    defaults.observe(kShowThinkKey, this, [this] { setShowThinkBubbles(UserDefaults::standard().boolValue(kShowThinkKey, false)); });
    defaults.observe(kShowToolsKey, this, [this] { setShowToolBubblesInChat(UserDefaults::standard().boolValue(kShowToolsKey, true)); });
    defaults.observe(kNudgeKey, this, [this] { setPostTurnKbNudgeEnabled(UserDefaults::standard().boolValue(kNudgeKey, true)); });

    connect(m_find, &ChatFindController::searchTextChanged, this, &ChatMessageList::scheduleReload);
    connect(m_find, &ChatFindController::findIndexChanged, this, [this] { layoutRows(false); });
    connect(m_find, &ChatFindController::scrollToFindIndexRequested, this, &ChatMessageList::scrollToRequestedMessage);

    m_pinning->transcriptReady = [this] {
        return m_viewModel && !m_viewModel->messages().isEmpty() && !m_viewModel->isTransitioning();
    };
    m_pinning->moveToBottom = [this](bool animated) { scrollToBottom(animated); };
    m_pinning->keysHeldOutside = [this] { return ChatViewSupport::keysHeldOutside(this); };
    connect(m_pinning, &ChatTailPinning::topFadeProgressChanged, m_edgeFade, &TranscriptEdgeFade::setProgress);

    if (m_viewModel) {
        m_wasTransitioning = m_viewModel->isTransitioning();
        connect(m_viewModel, &ChatViewModel::messagesChanged, this, [this] {
            m_messagesChangedFrom = std::min(m_messagesChangedFrom, m_viewModel->lastMessagesChangeFrom());
            scheduleReload();
        });
        connect(m_viewModel, &ChatViewModel::sendButtonStateChanged, this, &ChatMessageList::scheduleReload);
        connect(m_viewModel, &ChatViewModel::backgroundWorkChanged, this, &ChatMessageList::scheduleReload);
        connect(m_viewModel, &ChatViewModel::attachmentKbIngestNudgeChanged, this, &ChatMessageList::scheduleReload);
        connect(m_viewModel, &ChatViewModel::isTransitioningChanged, this, &ChatMessageList::onThreadSwitchChanged);
        connect(m_viewModel, &ChatViewModel::scrollToEndWhenReadyChanged, m_pinning, &ChatTailPinning::followIfPinnedRequest);
        auto statusChanged = [this, last = std::make_shared<QString>(m_viewModel->turnStatusText())] {
            const QString now = m_viewModel->turnStatusText();
            if (now == *last)
                return;
            *last = now;
            m_pinning->followIfPinnedRequest();
        };
        connect(m_viewModel, &ChatViewModel::spinnerTextChanged, this, statusChanged);
        connect(m_viewModel, &ChatViewModel::spinnerVisibleChanged, this, statusChanged);
        connect(m_viewModel, &ChatViewModel::isThinkingChanged, this, statusChanged);
        connect(m_viewModel, &ChatViewModel::sendButtonStateChanged, this, statusChanged);
        // A reply starts: go to the end even when the user had scrolled away.
        connect(m_viewModel, &ChatViewModel::sendButtonStateChanged, this,
                [this, running = std::make_shared<bool>(m_viewModel->sendButtonState() == QStringLiteral("stop"))] {
                    const bool now = m_viewModel->sendButtonState() == QStringLiteral("stop");
                    const bool started = now && !*running;
                    *running = now;
                    if (!started)
                        return;
                    if (m_reloadScheduled)
                        reload();
                    m_pinning->scrollToTail(true, true);
                });
    }
    reload();
}

ChatMessageList::~ChatMessageList()
{
    // Rows (also those released and waiting for deletion) go before the cache whose documents
    // they show.
    m_live.clear();
    const QList<QWidget*> children = viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (qobject_cast<MessageBubbleRow*>(child) || qobject_cast<TranscriptWorkPanelRow*>(child))
            delete child;
    }
}

ChatViewModel* ChatMessageList::viewModel() const
{
    return m_viewModel.data();
}

// MARK: - Rules

std::optional<ChatMessage> ChatMessageList::normalizedForDisplay(const ChatMessage& message)
{
    if (!isUserNote(message))
        return message;
    const QString cleaned = ChatMessage::displayTextFilteringNoise(message.text);
    if (cleaned.isEmpty())
        return std::nullopt;
    ChatMessage shown(cleaned, false, BubbleType::system, message.timestamp);
    shown = shown.adoptingID(message);
    shown.imageURLs = message.imageURLs;
    shown.fileAttachments = message.fileAttachments;
    shown.messageIndex = message.messageIndex;
    shown.isBtw = message.isBtw;
    shown.kind = message.kind;
    return shown;
}

QList<ChatMessage> ChatMessageList::visibleMessages(const QList<ChatMessage>& messages, const TranscriptDisplayOptions& options)
{
    QList<ChatMessage> visible;
    visible.reserve(options.isTransitioning ? 0 : messages.size());
    appendVisible(messages, 0, options, visible, nullptr);
    return visible;
}

bool ChatMessageList::hasVisibleUserMessage(const QList<ChatMessage>& messages)
{
    for (const ChatMessage& message : messages) {
        if (message.isHiddenFromTranscript())
            continue;
        // A user note becomes a system bubble, so only plain user messages count.
        if (message.isUser() && !isUserNote(message))
            return true;
    }
    return false;
}

bool ChatMessageList::toolBubbleShowsCard(const ChatMessage& message)
{
    if (message.bubbleType != BubbleType::tool)
        return true;
    if (message.toolSuccess == false)
        return true;
    // A running page reader may yet hand its human check to the user.
    if (message.toolName && WebUnlockOffer::toolNames().contains(*message.toolName) && !message.toolSuccess.has_value())
        return true;
    return carriesOffer(message);
}

bool ChatMessageList::carriesOffer(const ChatMessage& message)
{
    return message.bubbleType == BubbleType::tool && ToolCardRegistry::carriesOffer(ToolOutputPreview::ofToolBubble(message));
}

std::optional<QUuid> ChatMessageList::lastAgentMessageID(const QList<ChatMessage>& visible)
{
    for (auto it = visible.crbegin(); it != visible.crend(); ++it) {
        if (!it->isUser() && it->bubbleType == BubbleType::agent)
            return it->id();
    }
    return std::nullopt;
}

bool ChatMessageList::showsActivityRow(bool replyRunning, bool hasFactCheckAdvisors, bool hasBackgroundWork, bool anyVisible)
{
    return replyRunning || hasFactCheckAdvisors || hasBackgroundWork || anyVisible;
}

// MARK: - Settings

void ChatMessageList::setShowThinkBubbles(bool show)
{
    if (m_showThinkBubbles == show)
        return;
    m_showThinkBubbles = show;
    scheduleReload();
}

void ChatMessageList::setShowToolBubblesInChat(bool show)
{
    if (m_showToolBubblesInChat == show)
        return;
    m_showToolBubblesInChat = show;
    scheduleReload();
}

void ChatMessageList::setPostTurnKbNudgeEnabled(bool enabled)
{
    if (m_postTurnKbNudgeEnabled == enabled)
        return;
    m_postTurnKbNudgeEnabled = enabled;
    scheduleReload();
}

void ChatMessageList::setModernLayout(bool modern)
{
    if (m_modern == modern)
        return;
    m_modern = modern;
    m_edgeFade->setEnabled(modern);
    m_floatingClearance->setLayout(modern ? KavoLayout::Modern : KavoLayout::Classic);
    recomputeOffsets();
    updateScrollRange();
    layoutRows(false);
}

void ChatMessageList::setInfluenceCaptions(const InfluenceCaptions& captions)
{
    if (m_captions == captions)
        return;
    m_captions = captions;
    layoutRows(false);
}

void ChatMessageList::setHasFactCheckAdvisors(bool advisors)
{
    if (m_hasAdvisors == advisors)
        return;
    m_hasAdvisors = advisors;
    scheduleReload();
}

void ChatMessageList::setResultsCompactSummaryBuilder(ResultsCompactSummaryBuilder builder)
{
    chatResultsCompactSummaryBuilder() = std::move(builder);
}

void ChatMessageList::setRowContentFactory(MessageRowContentFactory factory)
{
    m_factory = std::move(factory);
    for (const RowKey& key : m_live.keys()) {
        if (!key.panel)
            releaseRow(key);
    }
    m_heights.clear();
    layoutRows(false);
}

void ChatMessageList::setEmptyStateWidget(QWidget* widget)
{
    m_emptyState = widget;
    if (widget)
        widget->setParent(viewport());
    scheduleReload();
}

void ChatMessageList::setKnowledgeNudgeWidget(QWidget* widget)
{
    m_nudge = widget;
    if (widget)
        widget->setParent(viewport());
    scheduleReload();
}

void ChatMessageList::setActivityRowWidget(QWidget* widget)
{
    m_activity = widget;
    if (widget)
        widget->setParent(viewport());
    scheduleReload();
}

void ChatMessageList::setScrollToMessageIndex(std::optional<int> index)
{
    if (m_scrollToMessageIndex == index)
        return;
    m_scrollToMessageIndex = index;
    emit scrollToMessageIndexChanged(index);
    scrollToRequestedMessage();
}

bool ChatMessageList::showsActivityRow() const
{
    const bool work = m_viewModel && !m_viewModel->threadActivity()->backgroundWork().isEmpty();
    return showsActivityRow(m_replyRunning, m_hasAdvisors, work, !m_visible.isEmpty());
}

bool ChatMessageList::showsKnowledgeNudge() const
{
    return m_postTurnKbNudgeEnabled && !m_replyRunning && m_viewModel
        && m_viewModel->knowledgeNudge()->attachmentKbIngestNudge().has_value();
}

// MARK: - Rebuilding

void ChatMessageList::scheduleReload()
{
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_reloadScheduled)
            reload();
    }, Qt::QueuedConnection);
}

void ChatMessageList::reloadNow()
{
    reload();
}

TranscriptDisplayOptions ChatMessageList::displayOptions() const
{
    TranscriptDisplayOptions options;
    options.isTransitioning = m_viewModel && m_viewModel->isTransitioning();
    options.showThinkBubbles = m_showThinkBubbles;
    options.showToolBubblesInChat = m_showToolBubblesInChat;
    options.searchText = m_find->searchText();
    return options;
}

ChatMessageList::RowKey ChatMessageList::keyOf(const ChatTranscriptItem& item)
{
    if (const ChatMessage* message = item.messageValue())
        return {message->id(), false};
    const ChatTranscriptItem::WorkPanel* panel = item.workPanelValue();
    return {panel->isEmpty() ? QUuid() : panel->first().id(), true};
}

bool ChatMessageList::sameItem(const ChatTranscriptItem& a, const ChatTranscriptItem& b)
{
    if (a.isMessage() != b.isMessage())
        return false;
    if (a.isMessage())
        return sameMessageContent(*a.messageValue(), *b.messageValue());
    const auto& x = *a.workPanelValue();
    const auto& y = *b.workPanelValue();
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (!sameMessageContent(x[i], y[i]))
            return false;
    }
    return true;
}

void ChatMessageList::appendVisible(const QList<ChatMessage>& messages, qsizetype from,
                                    const TranscriptDisplayOptions& options, QList<ChatMessage>& visible,
                                    std::vector<qsizetype>* sources)
{
    if (options.isTransitioning)
        return;
    for (qsizetype i = from; i < messages.size(); ++i) {
        const ChatMessage& message = messages.at(i);
        if (message.isHiddenFromTranscript())
            continue;
        if (isUserNote(message)) {
            std::optional<ChatMessage> shown = normalizedForDisplay(message);
            if (!shown)
                continue;
            if (!options.searchText.isEmpty() && !ChatFindController::matches(*shown, options.searchText))
                continue;
            visible.append(std::move(*shown));
        } else {
            if (!options.showThinkBubbles && message.bubbleType == BubbleType::thinking)
                continue;
            if (!options.showToolBubblesInChat && !toolBubbleShowsCard(message))
                continue;
            if (!options.searchText.isEmpty() && !ChatFindController::matches(message, options.searchText))
                continue;
            visible.append(message);
        }
        if (sources)
            sources->push_back(i);
    }
}

// Everything derived from the messages before the first one that changed is kept; only the
// rest is filtered, folded and measured again. A streaming reply changes just the last message,
// so its updates cost about the same however long the conversation is.
void ChatMessageList::reload()
{
    m_reloadScheduled = false;
    const QList<ChatMessage> empty;
    const QList<ChatMessage>& messages = m_viewModel ? m_viewModel->messages() : empty;
    const TranscriptDisplayOptions options = displayOptions();
    const bool showsEmpty = !options.isTransitioning && !hasVisibleUserMessage(messages);

    // Where the reader is, by row identity, so the rows under it stay put.
    const int oldMax = maxScrollOffset();
    const int oldOffset = scrollOffset();
    const bool bottomAnchored = m_pinning->followLiveTail() && oldMax - oldOffset <= ChatTailPinState::kPinnedThreshold;
    std::optional<RowKey> anchorKey;
    int anchorDelta = 0;
    if (!bottomAnchored && !m_slots.empty()) {
        const int slot = slotAt(oldOffset);
        if (slot >= 0 && m_slots[size_t(slot)].kind == SlotKind::Item) {
            anchorKey = m_slots[size_t(slot)].key;
            anchorDelta = oldOffset - m_offsets[size_t(slot)];
        }
    }

    // The first message that differs from what was shown last time.
    // Messages before the earliest index the view model reported changed are the same ones.
    qsizetype firstChanged = 0;
    if (m_built && options == m_builtOptions && showsEmpty == m_showsEmptyState && messages.size() >= m_source.size()) {
        const qsizetype known = m_source.size();
        firstChanged = std::min(m_messagesChangedFrom, known);
        while (firstChanged < known && sameMessageContent(messages.at(firstChanged), m_source.at(firstChanged)))
            ++firstChanged;
    }
    m_messagesChangedFrom = std::numeric_limits<qsizetype>::max();

    // Visible messages shown before the cut stay. The item holding the last of them stays too,
    // unless it is a work panel: new tool calls may join it.
    const qsizetype visibleCut = std::lower_bound(m_visibleSource.begin(), m_visibleSource.end(), firstChanged)
                                 - m_visibleSource.begin();
    qsizetype itemCut = 0;
    if (visibleCut > 0 && !m_items.isEmpty()) {
        const qsizetype holder =
            std::upper_bound(m_itemStart.begin(), m_itemStart.end(), visibleCut - 1) - m_itemStart.begin() - 1;
        itemCut = m_items[holder].isMessage() ? holder + 1 : holder;
    }
    const qsizetype foldFrom = itemCut < m_items.size() ? m_itemStart[size_t(itemCut)] : visibleCut;

    // Visible tail.
    for (qsizetype i = visibleCut; i < m_visible.size(); ++i)
        m_visiblePosition.remove(m_visible[i].id());
    m_visible.remove(visibleCut, m_visible.size() - visibleCut);
    m_visibleSource.resize(size_t(visibleCut));
    appendVisible(messages, firstChanged, options, m_visible, &m_visibleSource);
    for (qsizetype i = visibleCut; i < m_visible.size(); ++i)
        m_visiblePosition.insert(m_visible[i].id(), int(i));

    // Item tail: old items are remembered by key so unchanged rows keep their revision.
    const int base = m_built && m_showsEmptyState ? 1 : 0;
    QHash<RowKey, std::pair<ChatTranscriptItem, quint64>> oldTail;
    // A reply's Results line depends on the messages of its turn before it, so every reply
    // after the first change may have another one now.
    QHash<QUuid, std::optional<ResultsCommitToolSummary>> oldSummaries;
    for (qsizetype i = itemCut; i < m_items.size(); ++i) {
        const Slot& slot = m_slots[size_t(base + i)];
        oldTail.insert(slot.key, {m_items[i], slot.revision});
        m_slotOfKey.remove(slot.key);
        if (const auto summary = m_compactSummaries.constFind(slot.key.id);
            !slot.key.panel && summary != m_compactSummaries.cend()) {
            oldSummaries.insert(slot.key.id, *summary);
            m_compactSummaries.erase(summary);
        }
    }
    m_items.remove(itemCut, m_items.size() - itemCut);
    m_itemStart.resize(size_t(itemCut));
    m_slots.resize(itemCut == 0 ? 0 : size_t(base + itemCut));
    if (itemCut == 0 && showsEmpty)
        m_slots.push_back(Slot{SlotKind::EmptyState, -1, {}, 0});
    const int newBase = showsEmpty ? 1 : 0;

    const QList<ChatTranscriptItem> folded =
        buildTranscriptItems(m_visible.mid(foldFrom), &ChatMessageList::carriesOffer);
    qsizetype start = foldFrom;
    for (const ChatTranscriptItem& item : folded) {
        const RowKey key = keyOf(item);
        quint64 revision = 0;
        const auto old = oldTail.constFind(key);
        if (old != oldTail.cend() && sameItem(old->first, item))
            revision = old->second;
        m_slotOfKey.insert(key, int(m_slots.size()));
        m_slots.push_back(Slot{SlotKind::Item, int(m_items.size()), key, revision});
        m_items.append(item);
        m_itemStart.push_back(start);
        // An unchanged reply that was shown keeps its size unless its Results line changed.
        if (const auto summary = oldSummaries.constFind(key.id);
            !key.panel && revision != 0 && summary != oldSummaries.cend()) {
            if (compactSummaryFor(int(m_items.size() - 1)) != *summary)
                revision = 0;
        }
        if (revision == 0)
            m_slots.back().revision = m_nextRevision++;
        start += item.isMessage() ? 1 : item.workPanelValue()->size();
    }
    // Rows whose items are gone.
    for (auto it = oldTail.cbegin(); it != oldTail.cend(); ++it) {
        if (m_slotOfKey.contains(it.key()))
            continue;
        releaseRow(it.key());
        m_heights.remove(it.key());
        if (it.key().panel)
            m_panelStates.remove(it.key().id);
    }

    // An element-wise copy: sharing the view model's list would make its next change copy it whole.
    m_source.remove(firstChanged, m_source.size() - firstChanged);
    for (qsizetype i = firstChanged; i < messages.size(); ++i)
        m_source.append(messages.at(i));
    m_builtOptions = options;
    m_built = true;
    m_lastAgentID = lastAgentMessageID(m_visible);
    const bool wasRunning = m_replyRunning;
    m_replyRunning = m_viewModel && m_viewModel->sendButtonState() == QStringLiteral("stop");

    if (showsKnowledgeNudge())
        m_slots.push_back(Slot{SlotKind::Nudge, -1, {}, 0});
    if (showsActivityRow())
        m_slots.push_back(Slot{SlotKind::Activity, -1, {}, 0});
    m_slots.push_back(Slot{SlotKind::Anchor, -1, {}, 0});

    // The new range and the offset kept at the end are one change of the scroll bar.
    const TranscriptScrollBar::RedrawHold barHold(verticalScrollBar());
    recomputeOffsets(itemCut == 0 ? 0 : size_t(newBase + itemCut));
    updateScrollRange();
    if (bottomAnchored)
        setScrollOffset(maxScrollOffset() - std::max(0, oldMax - oldOffset));
    else if (anchorKey && m_slotOfKey.contains(*anchorKey))
        setScrollOffset(m_offsets[size_t(m_slotOfKey.value(*anchorKey))] + anchorDelta);
    if (m_replyRunning != wasRunning)
        refreshLiveMessageRows();
    layoutRows(false);
    updateEmptyState(showsEmpty);
    emit transcriptChanged();
}

void ChatMessageList::updateEmptyState(bool shows)
{
    if (m_showsEmptyState == shows)
        return;
    m_showsEmptyState = shows;
    emit showsEmptyStateChanged(shows);
    if (shows)
        emit rotateChatHintsRequested();
}

void ChatMessageList::onThreadSwitchChanged()
{
    const bool transitioning = m_viewModel && m_viewModel->isTransitioning();
    const bool ended = m_wasTransitioning && !transitioning;
    m_wasTransitioning = transitioning;
    const bool wasShowingEmpty = m_showsEmptyState;
    // The rows go with the conversation they showed: keys on a reply's button would pass down the
    // window's Tab chain as the row hides, and what is typed next would be lost.
    QWidget* focus = QApplication::focusWidget();
    const bool keysInRows = focus && focus != this && isAncestorOf(focus);
    if (keysInRows) {
        AccessibleFocusHold::untilSettled();
        focus->clearFocus();
    }
    reload();
    if (keysInRows)
        emit keysLeftWithTheirRows();
    if (!ended)
        return;
    m_pinning->threadSwitchEnded();
    // A message asked for while the thread loaded (a search hit) wins over the end.
    scrollToRequestedMessage();
    // Entering the empty state already asked for new hints.
    if (m_showsEmptyState && wasShowingEmpty)
        emit rotateChatHintsRequested();
}

MessageBubbleRowInputs ChatMessageList::inputsFor(int itemIndex) const
{
    MessageBubbleRowInputs inputs;
    const ChatMessage& message = *m_items[itemIndex].messageValue();
    inputs.message = message;
    inputs.position = m_visiblePosition.value(message.id(), 0);
    inputs.showThinkBubbles = m_showThinkBubbles;
    inputs.isLastAgentMessage = m_lastAgentID && *m_lastAgentID == message.id();
    inputs.runIsActive = m_replyRunning;
    if (inputs.isLastAgentMessage)
        inputs.captions = m_captions;
    const QString& query = m_find->searchText();
    const int findPosition = ChatFindController::findPosition(m_find->findIndex(), int(m_visible.size()));
    inputs.isFindTarget = !query.isEmpty() && findPosition >= 0 && findPosition == inputs.position;
    if (!query.isEmpty())
        inputs.findQuery = query;
    inputs.threadID = m_viewModel ? m_viewModel->currentThreadID() : QString();
    inputs.animateArrival = m_viewModel && !m_viewModel->materializedBubbleIDs().contains(message.id());
    inputs.resultsCompactSummary = compactSummaryFor(itemIndex);
    return inputs;
}

std::optional<ResultsCommitToolSummary> ChatMessageList::compactSummaryFor(int itemIndex) const
{
    const ChatMessage* message = m_items[itemIndex].messageValue();
    const ResultsCompactSummaryBuilder& builder = chatResultsCompactSummaryBuilder();
    if (!message || !builder || message->bubbleType != BubbleType::agent)
        return std::nullopt;
    if (const auto known = m_compactSummaries.constFind(message->id()); known != m_compactSummaries.cend())
        return *known;
    // The reply's place among all messages, hidden ones included.
    const qsizetype position = m_visibleSource[size_t(m_itemStart[size_t(itemIndex)])];
    const QList<ChatMessage> empty;
    const QList<ChatMessage>& messages = m_viewModel ? m_viewModel->messages() : empty;
    // Messages changed since the last rebuild: the next one works the line out.
    if (position >= messages.size() || messages.at(position).id() != message->id())
        return std::nullopt;
    const std::optional<ResultsCommitToolSummary> summary = builder(messages, position);
    m_compactSummaries.insert(message->id(), summary);
    return summary;
}

// MARK: - Events

void ChatMessageList::scrollContentsBy(int, int)
{
    if (m_inLayout)
        return;
    layoutRows(false);
}

void ChatMessageList::resizeEvent(QResizeEvent* event)
{
    // The bar still has the old range: a list following its end keeps its bottom there when the
    // viewport changes height (the composer growing under it), not its top.
    const QScrollBar* bar = verticalScrollBar();
    const int bottomDistance = std::max(0, bar->maximum() - bar->value());
    const bool bottomAnchored = m_pinning->followLiveTail() && bottomDistance <= ChatTailPinState::kPinnedThreshold;
    QAbstractScrollArea::resizeEvent(event);
    recomputeOffsets();
    updateScrollRange();
    if (bottomAnchored)
        setScrollOffset(maxScrollOffset() - bottomDistance);
    layoutRows(false);
}

void ChatMessageList::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    m_pinning->transcriptAppeared();
    if (m_appeared)
        return;
    m_appeared = true;
    if (m_reloadScheduled)
        reload();
    scrollToBottom(false);
}

void ChatMessageList::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    if (m_jump)
        m_jump->stop();
    m_pinning->transcriptDisappeared();
}

void ChatMessageList::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool home = event->key() == Qt::Key_Home;
    if ((home || event->key() == Qt::Key_End) && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        // Through the bar, as a drag would: the tail pinning sees the move.
        verticalScrollBar()->triggerAction(home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool ChatMessageList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // A row changed its size by itself (a panel opened, a bubble's text grew): measure the
        // rows that said so again.
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
            auto* row = qobject_cast<MessageBubbleRow*>(it->widget.data());
            if (row && !row->takeGeometryDirty())
                continue;
            const auto cached = m_heights.find(it.key());
            if (cached != m_heights.end())
                cached->exact = false;
        }
        layoutRows(false);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
