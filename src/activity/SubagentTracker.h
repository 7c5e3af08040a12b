#pragma once

#include "activity/ActivityItem.h"
#include "design/MotionAnimation.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class ActivityViewModel;
class QTimer;

// The one model of the agent's subagents: those running now (`active`, newest first) and those
// that just finished (`recentlyCompleted`, oldest first, at most 8). Derived entirely from the
// activity model's live items; sends nothing and stores nothing.
class SubagentTracker : public QObject
{
    Q_OBJECT
public:
    struct ActiveSubagent
    {
        enum class Tier { general, readonly, cautious, mesh, council, unknown };

        QString id;           // "kanban:<task id>" for a kanban worker with a task id, else the item's id
        QString profile;
        Tier tier = Tier::unknown;
        QString label;
        QString subtitle;
        QString threadID;
        QString kanbanTaskID;
        QDateTime startedAt;
        QString kind;         // "fact_check_advisor" marks a fact-check advisor

        bool operator==(const ActiveSubagent&) const = default;
    };
    using Tier = ActiveSubagent::Tier;

    static constexpr int recentlyCompletedLimit = 8;
    static constexpr int completionDecayDelayMs = 650;
    static constexpr int completionDecayCutoffMs = 600;

    explicit SubagentTracker(QObject* parent = nullptr);

    // Follows `model`'s live items from now on; a later call replaces the binding.
    void bind(ActivityViewModel* model);

    const QList<ActiveSubagent>& active() const { return m_active; }
    const QList<ActiveSubagent>& recentlyCompleted() const { return m_recentlyCompleted; }

    // Lookups never match on an empty id.
    // Running fact-check advisors of one conversation.
    QList<ActiveSubagent> activeSubagents(const QString& threadID) const;
    // Running subagents of one conversation, of any kind.
    QList<ActiveSubagent> threadSubagents(const QString& threadID) const;
    std::optional<ActiveSubagent> subagentForKanbanTask(const QString& kanbanTaskID) const;

    // The animation that carries the last change of `recentlyCompleted`.
    MotionAnimation lastRecentlyCompletedAnimation() const { return m_recentAnimation; }
    // The animation of changes to `recentlyCompleted`, from the current motion context.
    static MotionAnimation trackerAnimation();

    // Applies one list of live activity items (the activity model's order).
    void rebuild(const QList<ActivityItem>& items);
    // Drops finished entries whose start lies before `cutoff`.
    void pruneRecentlyCompleted(const QDateTime& cutoff);

    static QList<ActiveSubagent> extractSubagents(const QList<ActivityItem>& items);
    static Tier tierFor(const QString& profile, const QStringList& tags);
    static QString displayName(const QString& profile, const QString& assigneeDisplay);
    static QString tierRawValue(Tier tier);
    static std::optional<Tier> tierFromRawValue(const QString& raw);
    static QString tierCapitalized(Tier tier);

signals:
    void activeChanged();
    void recentlyCompletedChanged();

private:
    void startCompletionDecay();

    QList<ActiveSubagent> m_active;
    QList<ActiveSubagent> m_recentlyCompleted;
    MotionAnimation m_recentAnimation;
    QPointer<ActivityViewModel> m_model;
    QMetaObject::Connection m_subscription;
    QTimer* m_completionDecay; // single shot; stopping it cancels the pass
};
