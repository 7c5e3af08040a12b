#include "kanban/KanbanBoardView.h"

#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/RestingOpacityEffect.h"
#include "platform/AccessibleRole.h"
#include "kanban/KanbanCard.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanTask.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanViewModel.h"

#include <QApplication>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The first control inside `part` that Tab stops on, in the window's Tab order.
QWidget* firstTabStopIn(QWidget* part)
{
    for (QWidget* at = part->nextInFocusChain(); at && at != part; at = at->nextInFocusChain()) {
        if (part->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && at->isVisibleTo(part))
            return at;
    }
    return nullptr;
}

} // namespace

void KanbanBoardView::refreshDrawer()
{
    if (!m_viewModel)
        return;
    const std::optional<QString>& selected = m_viewModel->selectedTaskID();
    bool loaded = false;
    QString title;
    if (selected) {
        for (const KanbanTask& task : m_viewModel->tasks()) {
            if (task.id == *selected) {
                loaded = true;
                title = KanbanCard::titleText(task);
                break;
            }
        }
    }
    const std::optional<QString> shown = loaded ? selected : std::nullopt;
    if (shown == m_drawerTaskID)
        return;
    // The keys go back where the details were opened from (mostly the card), never to a drawer
    // on its way out or to what lies under the board.
    QWidget* focused = QApplication::focusWidget();
    const bool focusInDrawer = focused && m_drawer && (focused == m_drawer || m_drawer->isAncestorOf(focused));
    if (!m_drawer && shown)
        m_drawerOpener = focused && isAncestorOf(focused) ? focused : nullptr;
    const std::optional<QString> closing = shown ? std::nullopt : m_drawerTaskID;
    // The drawer belongs to one task: another selection starts it fresh. The old one leaves
    // with its transition while the new one comes in, taking no more clicks; one still leaving
    // goes at the next turn, as this may run inside one of its own clicks.
    if (m_leavingDrawer) {
        m_leavingDrawer->hide();
        m_leavingDrawer->deleteLater();
    }
    m_leavingDrawer = m_drawer;
    if (m_leavingDrawer)
        m_leavingDrawer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_drawer = nullptr;
    m_drawerTaskID = shown;
    m_scrim->setVisible(shown.has_value());
    if (shown) {
        m_drawer = drawerFactory ? drawerFactory(m_viewModel, *shown, this) : new KanbanTaskDrawer(m_viewModel, *shown, this);
        if (m_drawer)
            m_drawer->show();
    }
    layoutDrawer();
    if (m_scrim->isVisible())
        m_scrim->raise();
    if (m_leavingDrawer) {
        m_leavingDrawer->raise();
        animateDrawer(m_leavingDrawer, false);
    }
    if (m_drawer) {
        m_drawer->raise();
        animateDrawer(m_drawer, true);
        // Opened from the board by the keys, the details take them: heard as the task's panel.
        if (m_drawer->accessibleName().isEmpty())
            m_drawer->setAccessibleName(title);
        AccessibleRole::showAs(m_drawer, QAccessible::Pane);
        if (focused && isAncestorOf(focused) && !focusInDrawer)
            if (QWidget* first = firstTabStopIn(m_drawer))
                first->setFocus(Qt::TabFocusReason);
    }
    if (closing && (focusInDrawer || !focused))
        returnFocusFromDrawer(*closing);
}

void KanbanBoardView::returnFocusFromDrawer(const QString& taskID)
{
    QWidget* target = m_drawerOpener;
    m_drawerOpener = nullptr;
    if (!target || !target->isVisible() || !target->isEnabled()) {
        target = nullptr;
        for (const LaneRow& row : std::as_const(m_rows)) {
            for (KanbanColumn* lane : row.lanes) {
                if (KanbanCard* card = lane->card(taskID); card && card->isVisible())
                    target = card;
            }
        }
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void KanbanBoardView::animateDrawer(QWidget* drawer, bool entering)
{
    static const char* const kShift = "kanbanDrawerShift";
    static const char* const kTransition = "kanbanDrawerTransition";
    static const QString kTransitionName = QStringLiteral("KanbanDrawerTransition");
    const MotionContext context = MotionContextProvider::shared().context();
    const MotionAnimation motion = MotionRule::animation(MotionSpring::smooth(), std::nullopt, context);
    const bool slides = !context.isSuppressed();
    // One transition at a time: a drawer that leaves while it still comes in stops coming in
    // (its fade is replaced below), and what the earlier one had queued finds itself outdated.
    const int transition = drawer->property(kTransition).toInt() + 1;
    drawer->setProperty(kTransition, transition);
    for (QVariantAnimation* running : drawer->findChildren<QVariantAnimation*>(kTransitionName, Qt::FindDirectChildrenOnly))
        delete running;
    if (!isVisible()) {
        if (!entering) {
            drawer->hide();
            drawer->deleteLater();
        }
        return;
    }
    auto* fade = new RestingOpacityEffect(drawer);
    fade->setOpacity(entering ? 0 : 1);
    drawer->setGraphicsEffect(fade);
    auto* animation = new QVariantAnimation(drawer);
    animation->setObjectName(kTransitionName);
    motion.apply(animation);
    animation->setStartValue(entering ? 0.0 : 1.0);
    animation->setEndValue(entering ? 1.0 : 0.0);
    const QPointer<QWidget> guarded(drawer);
    const QPointer<RestingOpacityEffect> guardedFade(fade);
    const auto current = [guarded, transition] { return guarded && guarded->property(kTransition).toInt() == transition; };
    auto step = [this, guarded, guardedFade, current, slides](const QVariant& value) {
        if (!current() || !guardedFade)
            return;
        RestingOpacityEffect* fade = guardedFade;
        const qreal shown = value.toReal();
        // A spring may overshoot: the drawer never leaves the trailing edge's side.
        fade->setOpacity(qBound<qreal>(0, shown, 1));
        guarded->setProperty(kShift, slides ? int(std::lround((1 - qMin<qreal>(shown, 1)) * guarded->width())) : 0);
        layoutDrawer();
    };
    step(animation->startValue());
    connect(animation, &QVariantAnimation::valueChanged, drawer, step);
    connect(
        animation, &QVariantAnimation::finished, drawer,
        [this, guarded, current, entering] {
            if (!current())
                return;
            if (!entering) {
                guarded->deleteLater();
                return;
            }
            guarded->setProperty(kShift, 0);
            guarded->setGraphicsEffect(nullptr); // drawn directly again
            layoutDrawer();
        },
        Qt::QueuedConnection);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KanbanBoardView::layoutDrawer()
{
    m_scrim->setGeometry(rect());
    const int width = qBound(480, 540, qMax(480, qMin(640, this->width())));
    for (QWidget* drawer : {m_drawer, m_leavingDrawer.data()}) {
        if (drawer)
            drawer->setGeometry(this->width() - width + drawer->property("kanbanDrawerShift").toInt(), 0, width, height());
    }
}
