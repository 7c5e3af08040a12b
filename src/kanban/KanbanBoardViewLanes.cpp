#include "kanban/KanbanBoardView.h"

#include "activity/SubagentTracker.h"
#include "design/EntranceTransition.h"
#include "design/KavoFonts.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/MotionSurfaceSwitch.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanCardFlights.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanTask.h"
#include "kanban/KanbanViewModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

// The row of lanes: an empty lane is only as tall as its header, so a drop in the space below it
// goes to the lane above that space.
class KanbanLaneRowWidget : public QWidget
{
public:
    using QWidget::QWidget;

    QList<KanbanColumn*> lanes;

    KanbanColumn* laneAbove(const QPoint& point) const
    {
        for (KanbanColumn* lane : lanes) {
            const QRect area = lane->geometry();
            if (point.x() >= area.left() && point.x() <= area.right() && point.y() > area.bottom())
                return lane;
        }
        return nullptr;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Taken for any task, so the moves over the row come here and choose their lane.
        if (event->mimeData()->hasFormat(QString::fromLatin1(kKanbanTaskMimeType)))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        KanbanColumn* lane = laneAbove(event->position().toPoint());
        if (lane && KanbanColumn::acceptsDrops(lane->status())
            && event->mimeData()->hasFormat(QString::fromLatin1(kKanbanTaskMimeType)))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        KanbanColumn* lane = laneAbove(event->position().toPoint());
        if (lane && lane->handleDrop(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
};

} // namespace


void KanbanBoardView::rebuildRows()
{
    for (const LaneRow& row : std::as_const(m_rows))
        delete row.widget;
    m_rows.clear();
    if (m_profileScroll) {
        delete m_profileScroll;
        m_profileScroll = nullptr;
    }
    m_rowsByProfile = lanesByProfile();
    if (!m_rowsByProfile) {
        const QString filter = profileFilter();
        LaneRow row = makeRow(filter.isEmpty() ? std::nullopt : std::optional<QString>(filter));
        m_lanesLayout->addWidget(row.widget, 1);
        m_rows << row;
    } else {
        m_profileScroll = new QScrollArea(m_lanesHost);
        m_profileScroll->setFrameShape(QFrame::NoFrame);
        m_profileScroll->setWidgetResizable(true);
        m_profileScroll->viewport()->setAutoFillBackground(false);
        auto* stack = new QWidget;
        auto* layout = new QVBoxLayout(stack);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        const QStringList profiles = m_viewModel ? m_viewModel->assigneeOptions() : QStringList();
        for (const QString& profile : profiles) {
            LaneRow row = makeRow(profile);
            row.heading = new QLabel(m_viewModel->displayName(profile), row.widget);
            row.heading->setTextFormat(Qt::PlainText);
            row.heading->setContentsMargins(12, 8, 12, 0);
            row.heading->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1, true));
            static_cast<QVBoxLayout*>(row.widget->layout())->insertWidget(0, row.heading);
            row.widget->setMinimumHeight(260);
            row.widget->setParent(stack);
            layout->addWidget(row.widget);
            m_rows << row;
        }
        layout->addStretch(1);
        m_profileScroll->setWidget(stack);
        stack->setAutoFillBackground(false);
        m_lanesLayout->addWidget(m_profileScroll, 1);
    }
    // New rows show their cards in place.
    m_cardsShown = false;
    refreshLanes();
}

KanbanBoardView::LaneRow KanbanBoardView::makeRow(const std::optional<QString>& profile)
{
    LaneRow row;
    row.profile = profile;
    auto* rowWidget = new KanbanLaneRowWidget(m_lanesHost);
    rowWidget->setAcceptDrops(true);
    row.widget = rowWidget;
    row.widget->setObjectName(QStringLiteral("KanbanLaneRow"));
    auto* outer = new QVBoxLayout(row.widget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* lanes = new QHBoxLayout;
    lanes->setContentsMargins(12, 8, 12, 8);
    lanes->setSpacing(12);
    for (const QString& status : kLaneStatuses) {
        auto* lane = new KanbanColumn(status, m_viewModel, row.widget);
        lane->setSubagentTracker(m_tracker);
        // The board fills its background itself, and the lanes lie straight on it.
        lane->setBackdrop(palette().color(QPalette::Window));
        lane->onSelect = [this](const QString& id) {
            if (m_viewModel)
                m_viewModel->setSelectedTaskID(id);
        };
        lane->onStepToLane = [this, lane](int step) { stepToLane(lane, step); };
        lane->onCardMaterialized = [this](const QString& id) { m_highlights.cardMaterialized(id); };
        lane->onCardAdded = [this](const QString& id, KanbanCard* card) {
            if (m_cardMoves)
                m_cardMoves->added.insert(id, card);
        };
        lane->onCardLeaving = [this](const QString& id, KanbanCard* card) {
            if (m_cardMoves && m_cardMoves->leaving.size() < kMaxCardTransitions)
                m_cardMoves->leaving.insert(id, m_cardFlights->capture(card));
        };
        lanes->addWidget(lane, 1);
        row.lanes.insert(status, lane);
        rowWidget->lanes.append(lane);
    }
    outer->addLayout(lanes, 1);
    row.laneLayout = lanes;
    return row;
}

void KanbanBoardView::refreshLanes()
{
    // Cards are first built when the board appears, so the arrival baseline is taken before.
    if (!m_viewModel || !m_appeared)
        return;
    const QSet<QString>& arriving = m_highlights.arrivingCardIDs();
    const bool highlight = MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::ArrivalHighlight);
    QHash<QString, qsizetype> loadedByStatus;
    for (const KanbanTask& task : m_viewModel->tasks())
        ++loadedByStatus[task.status];
    const bool boardFiltered = m_viewModel->filterThisConversation()
                               || !m_viewModel->highlightCoordinatorBatchID().trimmed().isEmpty();
    // Cards of the first fill appear in place; later changes move, insert and remove them.
    const bool transitions = m_cardsShown && isVisible();
    m_cardsShown = true;
    if (transitions) {
        // Cards lay their lines out on posted requests: where they are now includes what the
        // last batch changed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_cardMoves.emplace();
        for (const LaneRow& row : std::as_const(m_rows)) {
            for (KanbanColumn* lane : row.lanes) {
                for (const QString& id : lane->cardOrder()) {
                    if (KanbanCard* card = lane->card(id))
                        m_cardMoves->framesBefore.insert(card, m_cardFlights->frameOf(card));
                }
            }
        }
    }
    for (const LaneRow& row : std::as_const(m_rows)) {
        const QList<KanbanViewModel::Lane> lanes = m_viewModel->lanes(row.profile);
        for (auto it = row.lanes.cbegin(); it != row.lanes.cend(); ++it) {
            QList<KanbanTask> tasks;
            for (const KanbanViewModel::Lane& lane : lanes) {
                if (lane.first == it.key()) {
                    tasks = lane.second;
                    break;
                }
            }
            it.value()->setTasks(tasks, arriving, highlight);
            it.value()->setShowsPartOfStatus(boardFiltered || row.profile.has_value()
                                             || loadedByStatus.value(it.key()) != tasks.size());
            // Lanes with cards take the row's height; empty ones keep theirs at the top. Setting it
            // lays the row out again, so only a change does.
            const Qt::Alignment alignment = tasks.isEmpty() ? Qt::AlignTop : Qt::Alignment();
            QLayoutItem* item = row.laneLayout->itemAt(row.laneLayout->indexOf(it.value()));
            if (!item || item->alignment() != alignment)
                row.laneLayout->setAlignment(it.value(), alignment);
        }
    }
    if (m_cardMoves) {
        CardMoves moves = std::move(*m_cardMoves);
        m_cardMoves.reset();
        playCardTransitions(moves);
    }
    refreshFlashes();
}

void KanbanBoardView::playCardTransitions(const CardMoves& moves)
{
    if (moves.added.isEmpty() && moves.leaving.isEmpty() && moves.framesBefore.isEmpty())
        return;
    const MotionContext context = MotionContextProvider::shared().context();
    const MotionAnimation motion = MotionRule::animation(MotionSpring::smooth(), MotionSpring::smoothVivid(), context);
    const bool reduced = context.isSuppressed();
    const std::optional<QString> dragging = m_viewModel ? m_viewModel->draggingTaskID() : std::nullopt;
    // A burst of changes lands at once: only a few cards at a time are worth animating.
    if (moves.added.size() + moves.leaving.size() > kMaxCardTransitions)
        return;
    QHash<KanbanCard*, QRect> moved;
    if (!reduced) {
        // The lanes' new layout, so the cards' new places are known now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (auto it = moves.framesBefore.cbegin(); it != moves.framesBefore.cend(); ++it) {
            KanbanCard* card = it.key();
            if (card->isVisible() && m_cardFlights->frameOf(card).topLeft() != it.value().topLeft())
                moved.insert(card, it.value());
        }
        if (moved.size() > kMaxCardTransitions)
            moved.clear();
    }
    for (auto it = moves.added.cbegin(); it != moves.added.cend(); ++it) {
        const QString& id = it.key();
        QPointer<KanbanCard> card = it.value();
        if (!card)
            continue;
        const auto from = moves.leaving.constFind(id);
        // A card that changed lanes flies there, except the one the user dropped.
        if (from != moves.leaving.cend() && !reduced && id != dragging) {
            m_cardFlights->fly(*from, card, motion);
            continue;
        }
        if (from != moves.leaving.cend())
            m_cardFlights->fadeOut(*from, motion, !reduced);
        EntranceTransition::play(card, motion, 0);
    }
    for (auto it = moves.leaving.cbegin(); it != moves.leaving.cend(); ++it) {
        if (!moves.added.contains(it.key()))
            m_cardFlights->fadeOut(*it, motion, !reduced);
    }
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        m_cardFlights->fly(KanbanCardFlights::Snapshot{it.key()->grab(), it.value()}, it.key(), motion);
}

void KanbanBoardView::refreshFlashes()
{
    for (const LaneRow& row : std::as_const(m_rows)) {
        for (KanbanColumn* lane : row.lanes)
            lane->setPromoteFlashActive(m_highlights.isFlashing(lane->status()));
    }
}

KanbanColumn* KanbanBoardView::lane(const QString& status, const std::optional<QString>& profile) const
{
    for (const LaneRow& row : m_rows) {
        if (row.profile == profile || (!profile && !m_rowsByProfile))
            return row.lanes.value(status);
    }
    return nullptr;
}

QStringList KanbanBoardView::profileRows() const
{
    QStringList profiles;
    for (const LaneRow& row : m_rows)
        profiles << row.profile.value_or(QString());
    return profiles;
}

void KanbanBoardView::takeKeys()
{
    flushPendingReload();
    for (const LaneRow& row : std::as_const(m_rows)) {
        for (const QString& status : kLaneStatuses) {
            KanbanColumn* lane = row.lanes.value(status);
            if (lane && lane->isVisible() && !lane->cardOrder().isEmpty()) {
                lane->takeKeys();
                if (lane->isAncestorOf(QApplication::focusWidget()))
                    return;
            }
        }
    }
    m_searchField->setFocus(Qt::TabFocusReason);
}

void KanbanBoardView::stepToLane(KanbanColumn* from, int step)
{
    for (const LaneRow& row : std::as_const(m_rows)) {
        if (row.lanes.value(from->status()) != from)
            continue;
        // The next lane shown in that direction, an empty one too.
        qsizetype at = kLaneStatuses.indexOf(from->status());
        for (at += step; at >= 0 && at < kLaneStatuses.size(); at += step) {
            KanbanColumn* lane = row.lanes.value(kLaneStatuses.at(at));
            if (lane && lane->isVisible()) {
                lane->takeKeys();
                return;
            }
        }
        return;
    }
}
