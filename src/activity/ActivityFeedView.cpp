#include "activity/ActivityFeedView.h"

#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"

#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

ActivityFeedView::ActivityFeedView(ActivityViewModel* viewModel, QString selectedThreadID,
                                   std::function<void(const ActivityItem&)> onOpenThread,
                                   std::function<void(const QString&)> onOpenKanbanForThread,
                                   std::function<void()> onCopyDiagnostics, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_selectedThreadID(std::move(selectedThreadID))
    , m_onOpenThread(std::move(onOpenThread))
    , m_onOpenKanbanForThread(std::move(onOpenKanbanForThread))
    , m_onCopyDiagnostics(std::move(onCopyDiagnostics))
{
    setObjectName(QStringLiteral("ActivityFeedView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Activity"), this);
    title->setObjectName(QStringLiteral("ActivityFeedTitle"));
    column->addWidget(title);
    column->addStretch(1);
    ThemeController::bindTheme(title, [title](const KavoTheme& theme) { setTextColor(title, theme.ink.primary); });
}

void ActivityFeedView::openThread(const ActivityItem& item) const
{
    if (m_onOpenThread)
        m_onOpenThread(item);
}

void ActivityFeedView::openKanbanForThread(const QString& threadID) const
{
    if (m_onOpenKanbanForThread)
        m_onOpenKanbanForThread(threadID);
}

void ActivityFeedView::copyDiagnostics() const
{
    if (m_onCopyDiagnostics)
        m_onCopyDiagnostics();
}

ActivityViewModel* ActivityFeedView::viewModel() const
{
    return m_viewModel;
}

SubagentTracker* ActivityFeedView::subagentTracker() const
{
    return m_subagentTracker;
}

void ActivityFeedView::setSubagentTracker(SubagentTracker* tracker)
{
    m_subagentTracker = tracker;
}
