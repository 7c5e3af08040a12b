#include "activity/ActivityFeedView.h"

#include "activity/ActivityFeedRow.h"
#include "activity/ActivitySources.h"
#include "activity/ActivityViewModel.h"
#include "design/MotionSurfaceSwitch.h"
#include "text/ActivityRedaction.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include <utility>

// --- rows --------------------------------------------------------------------------------------------------

bool ActivityFeedView::canOpenThread(const ActivityItem& item) const
{
    return !item.threadID.trimmed().isEmpty() && m_onOpenThread;
}

void ActivityFeedView::toggleExpanded(const QString& id)
{
    if (!m_expandedIDs.remove(id))
        m_expandedIDs.insert(id);
    if (ActivityFeedRow* row = rowFor(id))
        row->refresh();
}

void ActivityFeedView::updateHover(bool inside, const QString& id)
{
    const std::optional<QString> before = m_hoveredID;
    if (inside)
        m_hoveredID = id;
    else if (m_hoveredID == id)
        m_hoveredID.reset();
    if (before == m_hoveredID)
        return;
    for (const std::optional<QString>& touched : {before, m_hoveredID}) {
        if (touched) {
            if (ActivityFeedRow* row = rowFor(*touched))
                row->refresh();
        }
    }
}

bool ActivityFeedView::isSeen(const QString& id) const
{
    return m_viewModel && m_viewModel->seenItemIDs().contains(id);
}

bool ActivityFeedView::subagentIndicatorEnabled() const
{
    return MotionSurfaceSwitches::isOn(MotionSurfaceSwitch::SubagentIndicators);
}

std::optional<SubagentTracker::ActiveSubagent> ActivityFeedView::matchingSubagent(const ActivityItem& item) const
{
    if (!m_subagentTracker || !isSubagentSource(item.source) || !subagentIndicatorEnabled())
        return std::nullopt;
    for (const SubagentTracker::ActiveSubagent& entry : m_subagentTracker->active()) {
        // Empty ids match nothing: an event without a thread must not take any thread's badge.
        if ((!item.id.isEmpty() && entry.id == item.id) || (!item.threadID.isEmpty() && entry.threadID == item.threadID))
            return entry;
    }
    return std::nullopt;
}

KavoLayout ActivityFeedView::kavoLayout() const
{
    return KavoLayoutEnvironment::layout(this);
}

QList<ActivityFeedRow*> ActivityFeedView::rows() const
{
    return m_rowOrder;
}

ActivityFeedRow* ActivityFeedView::rowFor(const QString& id) const
{
    return m_rowsByID.value(id, nullptr);
}

void ActivityFeedView::refreshRowsState()
{
    for (ActivityFeedRow* row : std::as_const(m_rowOrder))
        row->refresh();
}

// --- row actions ----------------------------------------------------------------------------------------

std::optional<QString> ActivityFeedView::kanbanThreadID(const ActivityItem& item)
{
    const QString source = item.source.toLower();
    if (source != QLatin1String("kanban") && source != QLatin1String("kanban_coordinator"))
        return std::nullopt;
    const QString origin = item.meta.value(QStringLiteral("origin_thread_id")).trimmed();
    if (!origin.isEmpty())
        return origin;
    const QString own = item.threadID.trimmed();
    if (!own.isEmpty())
        return own;
    return std::nullopt;
}

bool ActivityFeedView::isRetryable(const ActivityItem& item)
{
    static const QStringList sources{QStringLiteral("scheduled_job"), QStringLiteral("scheduled_jobs"), QStringLiteral("scheduler")};
    static const QStringList states{QStringLiteral("error"), QStringLiteral("failed"), QStringLiteral("fail")};
    return sources.contains(item.source.toLower()) && states.contains(item.state.toLower()) && !item.jobID.isEmpty();
}

QMenu* ActivityFeedView::makeRowMenu(const ActivityItem& item, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ActivityFeedRowMenu"));
    const auto addItem = [menu](const QString& title, const QString& accessible, const QString& help,
                                std::function<void()> action) {
        QAction* entry = menu->addAction(title);
        entry->setObjectName(title);
        entry->setToolTip(help.isEmpty() ? accessible : help);
        entry->setStatusTip(accessible);
        QObject::connect(entry, &QAction::triggered, menu, std::move(action));
        return entry;
    };
    const QPointer<ActivityFeedView> self = this;

    QAction* open = addItem(tr("Open Thread"), tr("Open thread"), QString(), [self, item] {
        if (self)
            self->openThread(item);
    });
    open->setEnabled(canOpenThread(item));
    if (m_onOpenKanbanForThread && kanbanThreadID(item)) {
        addItem(tr("Open Kanban board"), tr("Open Kanban board for this conversation"), QString(), [self, item] {
            // Worked out again when chosen.
            if (!self)
                return;
            if (const std::optional<QString> thread = kanbanThreadID(item))
                self->openKanbanForThread(*thread);
        });
    }
    if (m_onOpenThread && !item.threadID.isEmpty()) {
        addItem(tr("Jump to Message"), tr("Jump to the message that produced this event"),
                tr("Open this thread and scroll to the related message"), [self, item] {
                    if (self)
                        self->openThread(item);
                });
    }
    menu->addSeparator();
    if (!item.runID.isEmpty())
        addItem(tr("Copy Run ID"), tr("Copy run identifier"), QString(), [item] { copyToClipboard(item.runID); });
    if (!item.parentRunID.isEmpty())
        addItem(tr("Copy Parent Run ID"), tr("Copy parent run identifier"), QString(),
                [item] { copyToClipboard(item.parentRunID); });
    if (!item.threadID.isEmpty())
        addItem(tr("Copy Thread ID"), tr("Copy thread identifier"), QString(), [item] { copyToClipboard(item.threadID); });
    addItem(tr("Copy Summary"), tr("Copy redacted summary"), QString(),
            [item] { copyToClipboard(redactActivityText(item.summary)); });
    addItem(tr("Copy Row as JSON"), tr("Copy redacted JSON for this row"), QString(), [self, item] {
        if (self && self->m_viewModel)
            copyToClipboard(self->m_viewModel->exportJSON({item}));
    });
    menu->addSeparator();
    if (isSeen(item.id)) {
        addItem(tr("Mark Unseen"), tr("Mark this activity row as unseen"), QString(), [self, item] {
            if (self)
                self->markUnseen(item);
        });
    } else {
        addItem(tr("Mark Seen"), tr("Mark this activity row as seen"),
                tr("Dim this row. Client-side only; does not touch backend logs."), [self, item] {
                    if (self)
                        self->markSeen(item);
                });
    }
    if (isRetryable(item)) {
        addItem(tr("Retry"), tr("Retry this job"), tr("Re-run the associated scheduled job (idempotent)."), [self, item] {
            if (self)
                self->retryJob(item);
        });
    }
    return menu;
}

void ActivityFeedView::markSeen(const ActivityItem& item)
{
    if (!m_viewModel || item.id.isEmpty() || isSeen(item.id))
        return;
    m_viewModel->markItemsSeen({item.id});
    m_viewModel->persistSeenIDs();
}

void ActivityFeedView::markUnseen(const ActivityItem& item)
{
    if (!m_viewModel || !isSeen(item.id))
        return;
    QSet<QString> ids = m_viewModel->seenItemIDs();
    ids.remove(item.id);
    m_viewModel->setSeenItemIDs(ids);
    m_viewModel->persistSeenIDs();
}

void ActivityFeedView::retryJob(const ActivityItem& item)
{
    const QPointer<ActivityFeedView> self = this;
    const BackendEndpointRef backend = m_backend;
    m_retryTask.start([self, item, backend](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<QString> retrying = ActivityViewModel::retryScheduledJob(token, item, backend);
        const QString text = co_await token.task(std::move(retrying));
        if (self)
            self->showRetryStatus(text);
    });
}

void ActivityFeedView::showRetryStatus(const QString& text)
{
    m_retryStatus = text;
    m_retryDismiss->start(); // restarts the 4 s of an earlier text
    refreshChrome();
}

void ActivityFeedView::dismissRetryStatus()
{
    m_retryDismiss->stop();
    m_retryStatus.reset();
    refreshChrome();
}

void ActivityFeedView::copyExport(bool asJSON)
{
    if (!m_viewModel)
        return;
    const QList<ActivityItem> items = visibleItems();
    copyToClipboard(asJSON ? m_viewModel->exportJSON(items) : ActivityViewModel::digestText(items));
}

void ActivityFeedView::copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
