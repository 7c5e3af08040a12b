#include "activity/ActivityFeedView.h"

#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedTurnBudget.h"
#include "activity/ActivityViewModel.h"
#include "design/LayoutHold.h"
#include "design/MotionContextProvider.h"
#include "design/MotionPreference.h"
#include "design/MotionSurfaceSwitch.h"

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <utility>

// --- model changes and the list ---------------------------------------------------------------------------

void ActivityFeedView::modelChanged()
{
    // A busy stream changes the list every turn; the feed follows at most every 100 ms, and at
    // once after a quiet spell.
    if (m_syncTimer->isActive())
        return;
    const qint64 sinceLast = m_lastSync.isValid() ? m_lastSync.elapsed() : syncIntervalMs;
    if (sinceLast >= syncIntervalMs) {
        syncNow();
        return;
    }
    m_syncTimer->start(int(syncIntervalMs - sinceLast));
}

void ActivityFeedView::syncNow()
{
    m_syncTimer->stop();
    m_lastSync.restart();
    ActivityFeedTurnBudget turn(syncTurnBudgetNs);
    {
        // Each row shown would lay the whole list out again at once; held, the list is laid out
        // once, by the layout request Qt posts.
        const LayoutHold listHeld(m_listBody, LayoutHold::Release::requestingLayout);
        syncRows(turn);
        rebuildChips();
        applyVisibility(&turn);
    }
    // Rows still to be built, updated or shown come a frame later, so that the turns between
    // carry no layout and paint of the whole list.
    if (m_syncIncomplete)
        m_syncTimer->start(int(syncSliceIntervalMs));
}

bool ActivityFeedView::hasSyncPending() const
{
    return m_syncIncomplete || m_syncTimer->isActive();
}

void ActivityFeedView::syncRows(ActivityFeedTurnBudget& turn)
{
    const QList<ActivityItem> items = feedItems();
    QSet<QString> ids;
    ids.reserve(items.size());
    for (const ActivityItem& item : items)
        ids.insert(item.id);
    // Rows of events that left the model's list are reused for new events: a busy stream then
    // never builds more than one row per listed event.
    QList<ActivityFeedRow*> spare = std::exchange(m_spareRows, {});
    for (auto it = m_rowsByID.begin(); it != m_rowsByID.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            spare.append(it.value());
            it = m_rowsByID.erase(it);
        }
    }
    QHash<QString, ActivityFeedRow*> kept;
    kept.reserve(items.size());
    QList<ActivityFeedRow*> reversed;
    reversed.reserve(items.size());
    // Newest first, so that the end of the list is complete when building is spread over turns.
    m_syncIncomplete = false;
    // The rows' width in the list as laid out last (the layout's own rectangle is empty from a
    // change until it lays out again); none while the list is hidden, which lays out on showing.
    const QMargins margins = m_listLayout->contentsMargins();
    const int measureWidth = m_listArea->isVisible() ? m_listBody->width() - margins.left() - margins.right() : 0;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const ActivityItem& item = items.at(i);
        ActivityFeedRow* row = m_rowsByID.value(item.id, nullptr);
        if (row && row->item() == item) {
            // Up to date: kept in its place without a step of the turn.
        } else if (!turn.allowsStep()) {
            // Out of this turn's time: an event's row stays as it was until the next turn.
            m_syncIncomplete = true;
            if (!row)
                continue;
        } else if (!row && !spare.isEmpty()) {
            row = spare.takeLast();
            m_expandedIDs.remove(row->item().id);
            row->setItem(item);
        } else if (row) {
            row->setItem(item);
        } else {
            row = new ActivityFeedRow(this, item, m_listBody);
            row->hide();
        }
        // Measured here, inside the slice, rather than all at once by the next layout.
        if (measureWidth > 0)
            row->heightForWidth(measureWidth);
        kept.insert(item.id, row);
        reversed.append(row);
    }
    QList<ActivityFeedRow*> order(reversed.crbegin(), reversed.crend());
    bool orderChanged = order.size() != m_rowOrder.size();
    for (qsizetype i = 0; !orderChanged && i < order.size(); ++i)
        orderChanged = m_rowOrder.at(i) != order.at(i);
    for (ActivityFeedRow* gone : std::as_const(spare)) {
        if (m_syncIncomplete) {
            gone->hide(); // reused by the next turn's slice
            m_spareRows.append(gone);
            continue;
        }
        m_listLayout->removeWidget(gone);
        delete gone;
    }
    m_rowsByID = std::move(kept);
    if (orderChanged)
        placeRows(order);
    m_rowOrder = std::move(order);
}

void ActivityFeedView::placeRows(const QList<ActivityFeedRow*>& order)
{
    // Rows sit before the stretch and the one-point bottom marker, in list order, then the
    // hidden spare rows. The layout's items are taken out and put back in that order: moving
    // widgets one at a time would search the whole list for each.
    QHash<QWidget*, QLayoutItem*> items;
    items.reserve(m_listLayout->count());
    while (m_listLayout->count() > 0) {
        QLayoutItem* item = m_listLayout->takeAt(m_listLayout->count() - 1);
        if (QWidget* widget = item->widget())
            items.insert(widget, item);
        else
            delete item; // the stretch, added again below
    }
    const auto putBack = [this, &items](QWidget* widget) {
        if (QLayoutItem* item = items.take(widget))
            m_listLayout->addItem(item);
        else
            m_listLayout->addWidget(widget); // built this turn
    };
    for (ActivityFeedRow* row : order)
        putBack(row);
    for (ActivityFeedRow* row : std::as_const(m_spareRows))
        putBack(row);
    m_listLayout->addStretch(1);
    putBack(m_listBottom);
    // Anything else the list held stays in it, after the marker.
    for (QLayoutItem* item : std::as_const(items))
        m_listLayout->addItem(item);
    // Tab meets the rows as they stand, top to bottom, after the filter bar: a row built or
    // moved later would keep its own place in the window's chain.
    QWidget* previous = m_digestButton;
    for (ActivityFeedRow* row : order) {
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
}

void ActivityFeedView::applyVisibility(ActivityFeedTurnBudget* turn)
{
    int visibleCount = 0;
    QString tailID;
    // With nothing to show, the list goes behind the empty state as it is: hiding every row only
    // to show them all again at the next keystroke would lay the list out twice. Otherwise the
    // list comes forward first: rows shown inside the hidden list would all show at once with
    // it, outside any turn's steps.
    const bool anyMatch = std::any_of(m_rowOrder.cbegin(), m_rowOrder.cend(),
                                      [this](const ActivityFeedRow* row) { return rowMatchesFilters(row); });
    if (anyMatch) {
        m_content->setCurrentWidget(m_listArea);
        const LayoutHold listHeld(m_listBody, LayoutHold::Release::requestingLayout);
        // Newest first, so that the end of the list shows first when showing is spread over turns.
        for (auto it = m_rowOrder.crbegin(); it != m_rowOrder.crend(); ++it) {
            ActivityFeedRow* row = *it;
            bool shown = rowMatchesFilters(row);
            const bool visible = row->isVisibleTo(m_listBody);
            if (shown && !visible && turn && !turn->allowsStep()) {
                m_syncIncomplete = true;
                shown = false;
            } else if (visible != shown) {
                row->setVisible(shown);
            }
            if (shown) {
                if (tailID.isEmpty())
                    tailID = row->item().id;
                ++visibleCount;
            }
        }
    }
    m_shownCount = visibleCount;
    const bool hadList = m_listShown;
    m_listShown = visibleCount > 0;
    m_content->setCurrentWidget(m_listShown ? static_cast<QWidget*>(m_listArea) : m_empty);
    refreshChrome();
    if (m_listShown && !hadList) {
        m_lastVisibleCount = visibleCount;
        m_lastVisibleTailID = tailID;
        onListAppeared();
    } else if (m_listShown && (visibleCount != m_lastVisibleCount || tailID != m_lastVisibleTailID)) {
        m_lastVisibleCount = visibleCount;
        m_lastVisibleTailID = tailID;
        listCountOrTailChanged();
    }
    emit visibleItemsChanged();
}


// --- tail following and arrivals ---------------------------------------------------------------------------

ActivityFeedView::TailPinState ActivityFeedView::tailPinState() const
{
    const QScrollBar* bar = m_listArea->verticalScrollBar();
    TailPinState state;
    const double contentHeight = bar->maximum() + bar->pageStep();
    state.contentHeight = contentHeight;
    state.pinned = contentHeight - (bar->pageStep() + bar->value()) <= tailPinDistance;
    return state;
}

bool ActivityFeedView::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll bars take the new height after the viewport's resize event.
    if (event->type() == QEvent::Resize && m_listArea && watched == m_listArea->viewport())
        QMetaObject::invokeMethod(this, &ActivityFeedView::tailGeometryChanged, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ActivityFeedView::tailGeometryChanged()
{
    const TailPinState previous = m_lastTailState;
    const TailPinState current = tailPinState();
    const QScrollBar* bar = m_listArea->verticalScrollBar();
    const bool viewportResized = bar->pageStep() != m_lastTailViewportHeight;
    m_lastTailViewportHeight = bar->pageStep();
    // A list squeezed by the strips above it keeps its newest end in view: only the user's own
    // scrolling, which leaves the visible height alone, detaches it.
    if (viewportResized && m_followLiveTail && !m_isChasingTail && bar->value() != bar->maximum()) {
        m_lastTailState = current;
        scrollToTail();
        return;
    }
    if (current == previous)
        return;
    m_lastTailState = current;
    if (current.pinned) {
        m_followLiveTail = true;
        m_isChasingTail = false;
        return;
    }
    if (m_isChasingTail)
        return;
    if (current.contentHeight > previous.contentHeight) {
        if (m_followLiveTail)
            scrollToTail();
        return;
    }
    m_followLiveTail = false;
}

void ActivityFeedView::scrollToTail()
{
    if (!m_listShown)
        return;
    m_isChasingTail = true;
    m_scrollTail->start();
}

void ActivityFeedView::onListAppeared()
{
    if (!m_arrivalBaselineSeeded) {
        m_arrivalBaselineSeeded = true;
        QSet<QString> ids;
        for (const ActivityItem& item : visibleItems())
            ids.insert(item.id);
        if (ids.size() >= arrivalBaselineMinimum)
            m_seenIDsForArrival = ids;
        updateArrivals();
    }
    m_followLiveTail = true;
    scrollToTail();
}

void ActivityFeedView::listCountOrTailChanged()
{
    updateArrivals();
    if (m_followLiveTail)
        scrollToTail();
}

void ActivityFeedView::updateArrivals()
{
    QStringList fresh;
    for (ActivityFeedRow* row : std::as_const(m_rowOrder)) {
        const QString& id = row->item().id;
        if (!rowMatchesFilters(row) || m_seenIDsForArrival.contains(id))
            continue;
        fresh.append(id);
        m_seenIDsForArrival.insert(id);
    }
    const MotionContext motion = MotionContextProvider::shared().context();
    const bool allowed = MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::ArrivalHighlight) && !motion.reduceMotion
                         && currentMotionPreference() != MotionPreference::Calm;
    if (fresh.isEmpty() || !allowed)
        return;
    const QPointer<ActivityFeedView> self = this;
    for (const QString& id : std::as_const(fresh)) {
        m_arrivingIDs.insert(id);
        if (ActivityFeedRow* row = rowFor(id)) {
            row->playArrival([self, id] {
                if (self)
                    self->m_arrivingIDs.remove(id);
            });
        }
    }
}
