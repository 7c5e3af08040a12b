#pragma once

#include "activity/ActivityItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ActivityViewModel;
class SubagentTracker;

// The activity feed of the inspector's activity column. For now a titled placeholder that keeps
// what the host hands it; the feed itself replaces it in place.
class ActivityFeedView : public QWidget
{
    Q_OBJECT
public:
    ActivityFeedView(ActivityViewModel* viewModel, QString selectedThreadID,
                     std::function<void(const ActivityItem&)> onOpenThread,
                     std::function<void(const QString&)> onOpenKanbanForThread,
                     std::function<void()> onCopyDiagnostics, QWidget* parent = nullptr);

    ActivityViewModel* viewModel() const;
    const QString& selectedThreadID() const { return m_selectedThreadID; }
    SubagentTracker* subagentTracker() const;
    // The tracker the feed's subagent rows read.
    void setSubagentTracker(SubagentTracker* tracker);

    void openThread(const ActivityItem& item) const;
    void openKanbanForThread(const QString& threadID) const;
    void copyDiagnostics() const;

private:
    QPointer<ActivityViewModel> m_viewModel;
    QString m_selectedThreadID;
    std::function<void(const ActivityItem&)> m_onOpenThread;
    std::function<void(const QString&)> m_onOpenKanbanForThread;
    std::function<void()> m_onCopyDiagnostics;
    QPointer<SubagentTracker> m_subagentTracker;
};
