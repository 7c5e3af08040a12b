// The message list's geometry: the slots' heights and offsets, the rows realized for the
// viewport and their placement, and scrolling to the end or to a message.

#include "chat/transcript/ChatMessageList.h"

#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/bubbles/MessageBubbleRowActions.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatTailPinning.h"
#include "chat/transcript/ChatTailPinState.h"
#include "chat/transcript/MarkdownMessageRowContent.h"
#include "chat/transcript/TranscriptScrollBar.h"
#include "chat/transcript/TranscriptScrollerGutter.h"
#include "chat/transcript/TranscriptWorkPanelRow.h"
#include "design/EntranceTransition.h"
#include "design/MotionAnimation.h"
#include "design/MotionPreference.h"
#include "design/ThemeLookup.h"
#include "design/WorkspaceTopControlsClearance.h"
#include "platform/ReduceMotion.h"

#include <QEasingCurve>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kBottomAnchorHeight = 1;
constexpr int kNudgeHorizontalPadding = 12;
constexpr int kNudgeVerticalPadding = 4;

bool reducedJump()
{
    return ReduceMotion::isEnabled() || currentMotionPreference() == MotionPreference::Calm;
}

// How the empty state comes into view; the nudge rises in from below with the common fade.
MotionAnimation emptyStateMotion()
{
    return reducedJump() ? MotionAnimation::linear(0.08) : MotionAnimation::easeOut(0.34);
}
} // namespace

// MARK: - Geometry

int ChatMessageList::contentWidth() const
{
    return std::max(1, viewport()->width() - (m_gutter ? m_gutter->trailingMargin() : 0));
}

int ChatMessageList::topMargin() const
{
    if (!m_modern)
        return 0;
    // The part kept out of the viewport is not scrolled as well.
    const int floating = int(std::lround(m_floatingClearance->currentInset()));
    return std::max(0, int(ThemeLookup::currentTheme().spacing.panelInset) + kModernTopExtra - floating);
}

QWidget* ChatMessageList::fixedWidget(SlotKind kind) const
{
    switch (kind) {
    case SlotKind::EmptyState:
        return m_emptyState;
    case SlotKind::Nudge:
        return m_nudge;
    case SlotKind::Activity:
        return m_activity;
    case SlotKind::Anchor:
        return m_anchor;
    case SlotKind::Item:
        break;
    }
    return nullptr;
}

int ChatMessageList::measureWidget(QWidget* widget, int width)
{
    ++m_measureCount;
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    return h >= 0 ? h : widget->sizeHint().height();
}

int ChatMessageList::estimateHeight(const Slot& slot, int width) const
{
    const ChatTranscriptItem& item = m_items[slot.item];
    const ChatMessage* message = item.messageValue();
    if (!message)
        return 52 + 2 * MessageBubbleRow::kVerticalPadding;
    const int column = std::min(width - 2 * MarkdownMessageRowContent::kHorizontalInset,
                                int(ThemeLookup::currentTheme().spacing.readingMeasure));
    const int perLine = std::max(16, int(column / 7.4));
    const qsizetype length = message->text.size();
    // Counting breaks is cheap next to laying the text out; long texts are sampled.
    const QStringView sample = QStringView(message->text).first(std::min<qsizetype>(length, 4000));
    qsizetype breaks = sample.count(QLatin1Char('\n'));
    if (length > sample.size())
        breaks = breaks * length / std::max<qsizetype>(1, sample.size());
    const qsizetype lines = length / perLine + breaks + 1;
    const int images = int(message->imageURLs.size()) * 180 + int(message->fileAttachments.size()) * 36;
    return int(std::min<qsizetype>(lines * 23, 200000)) + images + 2 * MarkdownMessageRowContent::kBubblePadding
        + 2 * MessageBubbleRow::kVerticalPadding;
}

int ChatMessageList::slotHeight(int index)
{
    const Slot& slot = m_slots[size_t(index)];
    const int width = contentWidth();
    switch (slot.kind) {
    case SlotKind::Anchor:
        return kBottomAnchorHeight;
    case SlotKind::Activity:
        return kActivityRowHeight;
    case SlotKind::EmptyState:
        return m_emptyState ? measureWidget(m_emptyState, width) : 0;
    case SlotKind::Nudge:
        return m_nudge ? measureWidget(m_nudge, width - 2 * kNudgeHorizontalPadding) + 2 * kNudgeVerticalPadding : 0;
    case SlotKind::Item:
        break;
    }
    Height& cached = m_heights[slot.key];
    if (cached.width != width || cached.revision != slot.revision) {
        // A changed message (a streamed reply grows) is nearer its last measured height than any
        // guess from its text: a long table of wrapped cells is many times taller than the guess,
        // and guessing would pull the end, and a reader scrolled up in the reply, far up.
        const bool measuredAtThisWidth = cached.exact && cached.width == width;
        cached.width = width;
        cached.revision = slot.revision;
        if (!measuredAtThisWidth)
            cached.height = estimateHeight(slot, width);
        cached.exact = false;
    }
    return cached.height;
}

void ChatMessageList::recomputeOffsets(size_t from)
{
    // Offsets before `from` are still right; an empty list starts at the top margin.
    from = std::min({from, m_slots.size(), m_offsets.empty() ? size_t(0) : m_offsets.size() - 1});
    m_offsets.resize(m_slots.size() + 1);
    int y = from == 0 ? topMargin() : m_offsets[from];
    for (size_t i = from; i < m_slots.size(); ++i) {
        m_offsets[i] = y;
        y += slotHeight(int(i));
    }
    m_offsets[m_slots.size()] = y;
}

int ChatMessageList::slotAt(int y) const
{
    if (m_slots.empty())
        return -1;
    // The last slot whose top is at or above y.
    const auto end = m_offsets.begin() + qsizetype(m_slots.size());
    auto it = std::upper_bound(m_offsets.begin(), end, y);
    if (it == m_offsets.begin())
        return 0;
    return int(std::distance(m_offsets.begin(), it)) - 1;
}

int ChatMessageList::contentHeight() const
{
    return m_offsets.empty() ? 0 : m_offsets.back();
}

int ChatMessageList::scrollOffset() const
{
    return verticalScrollBar()->value();
}

int ChatMessageList::maxScrollOffset() const
{
    return std::max(0, contentHeight() - viewport()->height());
}

void ChatMessageList::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const bool was = m_inLayout;
    m_inLayout = true;
    bar->setPageStep(viewport()->height());
    bar->setRange(0, maxScrollOffset());
    m_inLayout = was;
}

void ChatMessageList::setScrollOffset(int offset)
{
    const bool was = m_inLayout;
    m_inLayout = true;
    verticalScrollBar()->setValue(std::clamp(offset, 0, maxScrollOffset()));
    m_inLayout = was;
}

QWidget* ChatMessageList::realize(int slotIndex)
{
    const Slot& slot = m_slots[size_t(slotIndex)];
    if (slot.kind != SlotKind::Item)
        return fixedWidget(slot.kind);
    LiveRow& live = m_live[slot.key];
    const ChatTranscriptItem& item = m_items[slot.item];
    if (item.isMessage()) {
        const MessageBubbleRowInputs inputs = inputsFor(slot.item);
        auto* row = qobject_cast<MessageBubbleRow*>(live.widget.data());
        if (row) {
            row->setItem(inputs);
        } else {
            row = new MessageBubbleRow(m_factory, inputs, viewport());
            if (MessageRowContent* content = row->content()) {
                QPointer<MessageBubbleRowActions> actions(m_actions);
                content->onArrivalComplete = [actions](const QUuid& id) {
                    if (actions)
                        actions->arrivalComplete(id);
                };
            }
            live.widget = row;
            // Shown at the list's width, not the width it would hug: the reply's text learns the
            // widest it may take from its first layout, and a row first laid out narrower than
            // the list measures many times taller than it is.
            row->resize(contentWidth(), row->height());
            row->show();
        }
    } else {
        const QString threadID = m_viewModel ? m_viewModel->currentThreadID() : QString();
        auto* row = qobject_cast<TranscriptWorkPanelRow*>(live.widget.data());
        if (!row) {
            const ChatTranscriptItem::WorkPanel& tools = *item.workPanelValue();
            const bool animate = !tools.isEmpty() && m_viewModel
                                 && !m_viewModel->materializedBubbleIDs().contains(tools.first().id());
            std::function<void()> materialized;
            if (!tools.isEmpty()) {
                QPointer<MessageBubbleRowActions> actions(m_actions);
                materialized = [actions, first = tools.first().id()] {
                    if (actions)
                        actions->arrivalComplete(first);
                };
            }
            row = new TranscriptWorkPanelRow(tools, threadID, animate, std::move(materialized), viewport());
            if (m_panelStates.contains(slot.key.id))
                row->panel()->setViewState(m_panelStates.value(slot.key.id));
            live.widget = row;
            row->show();
        } else if (live.revision != slot.revision) {
            row->setTools(*item.workPanelValue(), threadID);
        }
    }
    live.revision = slot.revision;
    return live.widget;
}

void ChatMessageList::refreshLiveMessageRows()
{
    // Rows kept beyond the view show what held when they were placed; one placed again later
    // would rebuild its actions as it comes into view, under the keys of whoever tabbed there.
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        auto* row = qobject_cast<MessageBubbleRow*>(it->widget.data());
        const auto slot = m_slotOfKey.constFind(it.key());
        if (!row || slot == m_slotOfKey.cend())
            continue;
        const Slot& placed = m_slots[size_t(*slot)];
        if (placed.kind == SlotKind::Item && m_items[placed.item].isMessage())
            row->setItem(inputsFor(placed.item));
    }
}

void ChatMessageList::releaseRow(const RowKey& key)
{
    const auto it = m_live.find(key);
    if (it == m_live.end())
        return;
    QWidget* widget = it->widget;
    m_live.erase(it);
    if (!widget)
        return;
    if (auto* panel = qobject_cast<TranscriptWorkPanelRow*>(widget)) {
        m_panelStates.insert(key.id, panel->panel()->viewState());
        widget->hide();
        widget->deleteLater();
        return;
    }
    widget->hide();
    widget->deleteLater();
}

void ChatMessageList::layoutRows(bool prefetch)
{
    if (m_inLayout || m_slots.empty())
        return;
    m_inLayout = true;
    const TranscriptScrollBar::RedrawHold barHold(verticalScrollBar());
    const int width = contentWidth();
    const int viewHeight = std::max(1, viewport()->height());

    // The row under the top edge, or the bottom, stays where it is while heights settle.
    const int startMax = maxScrollOffset();
    const bool bottomAnchored = m_pinning->followLiveTail() && startMax - scrollOffset() <= ChatTailPinState::kPinnedThreshold;
    const int bottomDistance = std::max(0, startMax - scrollOffset());
    const int anchorSlot = slotAt(scrollOffset());
    const int anchorDelta = anchorSlot >= 0 ? scrollOffset() - m_offsets[size_t(anchorSlot)] : 0;

    for (int pass = 0; pass < 4; ++pass) {
        const int top = scrollOffset();
        const int from = prefetch ? top - viewHeight : top;
        const int to = prefetch ? top + 2 * viewHeight : top + viewHeight;
        size_t firstChanged = m_slots.size();
        for (int i = std::max(0, slotAt(from)); i < int(m_slots.size()) && m_offsets[size_t(i)] < to; ++i) {
            const Slot& slot = m_slots[size_t(i)];
            QWidget* widget = realize(i);
            if (slot.kind != SlotKind::Item || !widget)
                continue;
            Height& cached = m_heights[slot.key];
            if (cached.exact && cached.width == width && cached.revision == slot.revision)
                continue;
            const int measured = measureWidget(widget, width);
            const bool differs = !(cached.width == width && cached.revision == slot.revision && cached.height == measured);
            cached = Height{width, slot.revision, measured, true};
            if (differs)
                firstChanged = std::min(firstChanged, size_t(i));
        }
        if (firstChanged == m_slots.size())
            break;
        recomputeOffsets(firstChanged);
        updateScrollRange();
        if (bottomAnchored)
            setScrollOffset(maxScrollOffset() - bottomDistance);
        else if (anchorSlot >= 0)
            setScrollOffset(m_offsets[size_t(anchorSlot)] + anchorDelta);
    }

    // Place what exists; drop rows far from the viewport. Tearing a row down costs about what
    // making one does, so a frame leaves that to the idle pass and only places them.
    const int top = scrollOffset();
    const int keepFrom = top - 2 * viewHeight;
    const int keepTo = top + 3 * viewHeight;
    QList<RowKey> drop;
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        const auto slot = m_slotOfKey.constFind(it.key());
        if (slot == m_slotOfKey.cend() || !it->widget) {
            drop.append(it.key());
            continue;
        }
        const int y = m_offsets[size_t(*slot)];
        const int h = m_offsets[size_t(*slot) + 1] - y;
        if (prefetch && (y + h < keepFrom || y > keepTo)) {
            drop.append(it.key());
            continue;
        }
        it->widget->setGeometry(0, y - top, width, h);
    }
    for (const RowKey& key : drop)
        releaseRow(key);

    for (SlotKind kind : {SlotKind::EmptyState, SlotKind::Nudge, SlotKind::Activity, SlotKind::Anchor}) {
        QWidget* widget = fixedWidget(kind);
        if (!widget)
            continue;
        const auto found = std::find_if(m_slots.begin(), m_slots.end(), [kind](const Slot& s) { return s.kind == kind; });
        bool& wasPresent = m_fixedPresent[size_t(kind)];
        const bool arrives = found != m_slots.end() && !wasPresent && m_entrancesArmed;
        wasPresent = found != m_slots.end();
        if (found == m_slots.end()) {
            widget->hide();
            continue;
        }
        const size_t index = size_t(std::distance(m_slots.begin(), found));
        const int y = m_offsets[index] - top;
        const int h = m_offsets[index + 1] - m_offsets[index];
        if (kind == SlotKind::Nudge)
            widget->setGeometry(kNudgeHorizontalPadding, y + kNudgeVerticalPadding, width - 2 * kNudgeHorizontalPadding,
                                std::max(0, h - 2 * kNudgeVerticalPadding));
        else
            widget->setGeometry(0, y, width, h);
        widget->setVisible(y + h >= 0 && y <= viewHeight);
        if (arrives && kind == SlotKind::EmptyState)
            EntranceTransition::play(widget, emptyStateMotion());
        else if (arrives && kind == SlotKind::Nudge)
            EntranceTransition::play(widget, MotionFade::easeOut(ReduceMotion::isEnabled(), currentMotionPreference()),
                                     widget->height());
    }
    // What is there when the list first shows is simply there; later arrivals come in.
    m_entrancesArmed = m_entrancesArmed || isVisible();
    m_inLayout = false;
    reportGeometry();

    if (!prefetch && !m_prefetchScheduled) {
        // Rows just beyond the viewport are made when the loop is idle, so a scroll finds them ready.
        m_prefetchScheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_prefetchScheduled = false;
            layoutRows(true);
        }, Qt::QueuedConnection);
    }
}

void ChatMessageList::reportGeometry()
{
    m_pinning->updateGeometry(ChatTailPinState::measure(scrollOffset(), viewport()->height(), contentHeight()));
}

int ChatMessageList::liveRowCount() const
{
    int count = 0;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        count += it->widget ? 1 : 0;
    return count;
}

MessageBubbleRow* ChatMessageList::messageRow(const QUuid& messageID) const
{
    return qobject_cast<MessageBubbleRow*>(m_live.value(RowKey{messageID, false}).widget.data());
}

TranscriptWorkPanelRow* ChatMessageList::panelRow(const QString& itemID) const
{
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
        if (!it.key().panel)
            continue;
        const int slot = m_slotOfKey.value(it.key(), -1);
        if (slot >= 0 && m_items[m_slots[size_t(slot)].item].id() == itemID)
            return qobject_cast<TranscriptWorkPanelRow*>(it->widget.data());
    }
    return nullptr;
}

QRect ChatMessageList::rowRect(const QString& itemID) const
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        const bool match = slot.kind == SlotKind::Item ? m_items[slot.item].id() == itemID
                                                       : (slot.kind == SlotKind::Anchor && itemID == QStringLiteral("chat_bottom_anchor"));
        if (match)
            return QRect(0, m_offsets[i], contentWidth(), m_offsets[i + 1] - m_offsets[i]);
    }
    return {};
}

// MARK: - Scrolling

void ChatMessageList::startJump(int target, bool tail, int durationMs, bool linear, const QUuid& message)
{
    if (!m_jump) {
        m_jump = new QVariantAnimation(this);
        connect(m_jump, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            setScrollOffset(value.toInt());
            layoutRows(false);
        });
        // The end, or the row, may have moved while the scroll ran (rows measured on the way).
        connect(m_jump, &QVariantAnimation::finished, this, [this] {
            if (m_jump->property("tail").toBool()) {
                scrollToBottom(false);
                return;
            }
            const QUuid id = m_jump->property("message").toUuid();
            if (!id.isNull())
                scrollToMessage(id, false);
        });
    }
    m_jump->stop();
    m_jump->setProperty("tail", tail);
    m_jump->setProperty("message", QVariant::fromValue(message));
    m_jump->setStartValue(scrollOffset());
    m_jump->setEndValue(target);
    m_jump->setDuration(durationMs);
    m_jump->setEasingCurve(linear ? QEasingCurve::Linear : QEasingCurve::OutCubic);
    m_jump->start();
}

void ChatMessageList::scrollToBottom(bool animated)
{
    if (m_jump)
        m_jump->stop();
    if (animated) {
        startJump(maxScrollOffset(), true, 340, false, QUuid());
        return;
    }
    // Rows at the end are measured as they come into view, which can move the end again.
    for (int pass = 0; pass < 4; ++pass) {
        setScrollOffset(maxScrollOffset());
        layoutRows(false);
        if (scrollOffset() == maxScrollOffset())
            break;
    }
}

ChatMessageList::RowKey ChatMessageList::rowKeyHolding(const QUuid& messageID) const
{
    const RowKey own{messageID, false};
    if (m_slotOfKey.contains(own))
        return own;
    // A tool bubble shows inside its work panel's row.
    for (const ChatTranscriptItem& item : m_items) {
        const ChatTranscriptItem::WorkPanel* panel = item.workPanelValue();
        if (panel && std::any_of(panel->begin(), panel->end(), [&](const ChatMessage& tool) { return tool.id() == messageID; }))
            return keyOf(item);
    }
    return own;
}

bool ChatMessageList::scrollToMessage(const QUuid& messageID, bool animated)
{
    const RowKey key = rowKeyHolding(messageID);
    const int slot = m_slotOfKey.value(key, -1);
    if (slot < 0)
        return false;
    const int target = m_offsets[size_t(slot)];
    if (!animated) {
        if (m_jump)
            m_jump->stop();
        setScrollOffset(target);
        layoutRows(false);
        // Heights above may have settled: put the row's top at the top again.
        for (int pass = 0; pass < 3; ++pass) {
            const int top = m_offsets[size_t(m_slotOfKey.value(key))];
            if (scrollOffset() == std::min(top, maxScrollOffset()))
                break;
            setScrollOffset(top);
            layoutRows(false);
        }
        return true;
    }
    const bool reduced = reducedJump();
    startJump(target, false, reduced ? 80 : 220, reduced, messageID);
    return true;
}

void ChatMessageList::scrollToRequestedMessage()
{
    if (!m_appeared)
        return;
    if (m_reloadScheduled)
        reload();
    // During a thread switch the messages are still the old thread's, or not all there: the
    // request waits for the switch to end.
    if (m_scrollToMessageIndex && m_viewModel && !m_viewModel->isTransitioning()) {
        const int index = *m_scrollToMessageIndex;
        const QList<ChatMessage>& messages = m_viewModel->messages();
        if (index >= 0 && index < messages.size()) {
            m_scrollToMessageIndex.reset();
            emit scrollToMessageIndexChanged(std::nullopt);
            // A message without a row of its own (a hidden tool bubble) shows the nearest one above.
            for (int at = index; at >= 0; --at) {
                if (scrollToMessage(messages[at].id(), true))
                    break;
            }
        }
    }
    if (const std::optional<int> hit = m_find->takeScrollToFindIndex()) {
        if (*hit >= 0 && *hit < m_visible.size())
            scrollToMessage(m_visible[*hit].id(), true);
    }
}
