#include "activity/SubagentTracker.h"

#include "activity/ActivityViewModel.h"
#include "design/MotionRule.h"
#include "text/GraphemeText.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// States after which a subagent no longer counts as running.
bool isFinishedSubagentState(const QString& state)
{
    static const QSet<QString> finished{QStringLiteral("completed"), QStringLiteral("error"),
                                        QStringLiteral("cancelled"), QStringLiteral("stopped"),
                                        QStringLiteral("gave_up"), QStringLiteral("done")};
    return finished.contains(state.toLower());
}

// A meta value counts as given when its key is there, even with an empty value.
QString firstPresentMeta(const ActivityItem& item, const QString& first, const QString& second)
{
    if (item.meta.contains(first))
        return item.meta.value(first);
    if (item.meta.contains(second))
        return item.meta.value(second);
    return {};
}

QString cleanSubagentSummary(const QString& summary)
{
    const QString trimmed = summary.trimmed();
    if (trimmed == QStringLiteral("(no summary)"))
        return {};
    return trimmed;
}

QString shortenedSubagentTaskID(const QString& taskID)
{
    if (GraphemeText::count(taskID) >= 15)
        return GraphemeText::left(taskID, 12) + QChar(0x2026);
    return taskID;
}

void fillSubagentLabelAndSubtitle(SubagentTracker::ActiveSubagent& entry, const ActivityItem& item, bool kanbanWorker,
                                  const QString& taskID)
{
    const QString summary = cleanSubagentSummary(item.summary);
    const QString title = firstPresentMeta(item, QStringLiteral("task_title"), QStringLiteral("title")).trimmed();
    const QString name = SubagentTracker::displayName(entry.profile.trimmed(),
                                                      item.meta.value(QStringLiteral("assignee_display")));
    const QString tierName = SubagentTracker::tierCapitalized(entry.tier);
    for (const QString& candidate : {title, name, summary, shortenedSubagentTaskID(taskID), tierName}) {
        if (!candidate.isEmpty()) {
            entry.label = candidate;
            break;
        }
    }
    if (!summary.isEmpty() && summary != entry.label)
        entry.subtitle = summary;
    else if (kanbanWorker)
        entry.subtitle = (!name.isEmpty() && name != entry.label) ? name : QStringLiteral("Kanban worker");
    else
        entry.subtitle = tierName;
}

} // namespace

SubagentTracker::SubagentTracker(QObject* parent)
    : QObject(parent)
    , m_completionDecay(new QTimer(this))
{
    m_completionDecay->setSingleShot(true);
    m_completionDecay->setInterval(completionDecayDelayMs);
    connect(m_completionDecay, &QTimer::timeout, this, [this] {
        pruneRecentlyCompleted(QDateTime::currentDateTimeUtc().addMSecs(-completionDecayCutoffMs));
    });
}

void SubagentTracker::bind(ActivityViewModel* model)
{
    m_completionDecay->stop();
    disconnect(m_subscription);
    m_model = model;
    if (!model)
        return;
    // Delivered on a later turn of the event loop, like every published change.
    m_subscription = connect(model, &ActivityViewModel::activeItemsChanged, this, [this] {
        if (m_model)
            rebuild(m_model->activeItems());
    }, Qt::QueuedConnection);
    rebuild(model->activeItems());
}

QList<SubagentTracker::ActiveSubagent> SubagentTracker::activeSubagents(const QString& threadID) const
{
    QList<ActiveSubagent> result;
    if (threadID.isEmpty())
        return result;
    for (const ActiveSubagent& entry : m_active) {
        if (entry.threadID == threadID && entry.kind == QStringLiteral("fact_check_advisor"))
            result.append(entry);
    }
    return result;
}

QList<SubagentTracker::ActiveSubagent> SubagentTracker::threadSubagents(const QString& threadID) const
{
    QList<ActiveSubagent> result;
    if (threadID.isEmpty())
        return result;
    for (const ActiveSubagent& entry : m_active) {
        if (entry.threadID == threadID)
            result.append(entry);
    }
    return result;
}

std::optional<SubagentTracker::ActiveSubagent> SubagentTracker::subagentForKanbanTask(const QString& kanbanTaskID) const
{
    // An empty id names no task: it must not pick whichever subagent has none.
    if (kanbanTaskID.isEmpty())
        return std::nullopt;
    for (const ActiveSubagent& entry : m_active) {
        if (entry.kanbanTaskID == kanbanTaskID)
            return entry;
    }
    return std::nullopt;
}

MotionAnimation SubagentTracker::trackerAnimation()
{
    return MotionRule::animation(MotionAnimation::spring(0.34, 1.0), MotionAnimation::spring(0.425, 0.95));
}

void SubagentTracker::rebuild(const QList<ActivityItem>& items)
{
    QList<ActiveSubagent> next = extractSubagents(items);
    QSet<QString> nextIDs;
    for (const ActiveSubagent& entry : next)
        nextIDs.insert(entry.id);
    QList<ActiveSubagent> finished;
    for (const ActiveSubagent& entry : m_active) {
        if (!nextIDs.contains(entry.id))
            finished.append(entry);
    }
    if (!finished.isEmpty()) {
        m_recentAnimation = trackerAnimation();
        m_recentlyCompleted.append(finished);
        if (m_recentlyCompleted.size() > recentlyCompletedLimit)
            m_recentlyCompleted.remove(0, m_recentlyCompleted.size() - recentlyCompletedLimit);
        emit recentlyCompletedChanged();
        startCompletionDecay();
    }
    if (next != m_active) {
        m_active = std::move(next);
        emit activeChanged();
    }
}

void SubagentTracker::startCompletionDecay()
{
    m_completionDecay->start(); // restarts a pending pass
}

void SubagentTracker::pruneRecentlyCompleted(const QDateTime& cutoff)
{
    const qsizetype before = m_recentlyCompleted.size();
    m_recentlyCompleted.removeIf([&cutoff](const ActiveSubagent& entry) { return entry.startedAt < cutoff; });
    if (m_recentlyCompleted.size() != before) {
        m_recentAnimation = trackerAnimation();
        emit recentlyCompletedChanged();
    }
}

QList<SubagentTracker::ActiveSubagent> SubagentTracker::extractSubagents(const QList<ActivityItem>& items)
{
    QList<ActiveSubagent> withoutTask;
    QList<ActiveSubagent> perTask;
    QHash<QString, qsizetype> perTaskIndex;
    QSet<QString> takenIDs;
    for (const ActivityItem& item : items) {
        const QString source = item.source.toLower();
        const bool kanbanWorker = source == QStringLiteral("kanban-worker");
        if (!kanbanWorker && source != QStringLiteral("subagent") && !source.startsWith(QStringLiteral("subagent_")))
            continue;
        if (isFinishedSubagentState(item.state))
            continue;
        const QString taskID = firstPresentMeta(item, QStringLiteral("kanban_task_id"), QStringLiteral("task_id"));
        if (!kanbanWorker) {
            if (takenIDs.contains(item.id))
                continue;
            takenIDs.insert(item.id);
        }
        ActiveSubagent entry;
        entry.profile = firstPresentMeta(item, QStringLiteral("profile"), QStringLiteral("assignee"));
        entry.tier = tierFor(entry.profile, item.tags);
        fillSubagentLabelAndSubtitle(entry, item, kanbanWorker, taskID);
        entry.id = (kanbanWorker && !taskID.isEmpty()) ? QStringLiteral("kanban:") + taskID : item.id;
        entry.threadID = item.threadID;
        entry.startedAt = item.timestamp;
        entry.kanbanTaskID = taskID;
        entry.kind = item.meta.value(QStringLiteral("kind"));
        if (taskID.isEmpty()) {
            withoutTask.append(entry);
            continue;
        }
        const auto kept = perTaskIndex.constFind(taskID);
        if (kept == perTaskIndex.constEnd()) {
            perTaskIndex.insert(taskID, perTask.size());
            perTask.append(entry);
        } else if (entry.startedAt >= perTask[*kept].startedAt) {
            perTask[*kept] = entry;
        }
    }
    QList<ActiveSubagent> result = withoutTask + perTask;
    std::stable_sort(result.begin(), result.end(),
                     [](const ActiveSubagent& a, const ActiveSubagent& b) { return a.startedAt > b.startedAt; });
    return result;
}

SubagentTracker::Tier SubagentTracker::tierFor(const QString& profile, const QStringList& tags)
{
    const QString lowered = profile.toLower();
    QSet<QString> tagSet;
    for (const QString& tag : tags)
        tagSet.insert(tag.toLower());
    if (lowered.startsWith(QStringLiteral("council_")) || tagSet.contains(QStringLiteral("council")))
        return Tier::council;
    if (tagSet.contains(QStringLiteral("mesh")) || lowered.startsWith(QStringLiteral("mesh:")))
        return Tier::mesh;
    if (lowered.contains(QStringLiteral("cautious")) || tagSet.contains(QStringLiteral("cautious")))
        return Tier::cautious;
    if (lowered.contains(QStringLiteral("readonly")) || lowered.contains(QStringLiteral("read_only"))
        || tagSet.contains(QStringLiteral("readonly")))
        return Tier::readonly;
    if (lowered.isEmpty())
        return Tier::unknown;
    return Tier::general;
}

QString SubagentTracker::displayName(const QString& profile, const QString& assigneeDisplay)
{
    const QString display = assigneeDisplay.trimmed();
    if (!display.isEmpty())
        return display;
    static const QHash<QString, QString> known{
        {QStringLiteral("council_researcher"), QStringLiteral("Athena (Researcher)")},
        {QStringLiteral("council_verifier"), QStringLiteral("Themis (Verifier)")},
        {QStringLiteral("council_contrarian"), QStringLiteral("Prometheus (Contrarian)")},
        {QStringLiteral("mesh-inbound"), QStringLiteral("Mesh inbound")},
    };
    const auto found = known.constFind(profile.toLower());
    if (found != known.constEnd())
        return *found;
    if (profile.startsWith(QStringLiteral("job:")))
        return QStringLiteral("Job");
    if (profile.startsWith(QStringLiteral("mesh:")))
        return QStringLiteral("Mesh peer");
    return profile;
}

QString SubagentTracker::tierRawValue(Tier tier)
{
    switch (tier) {
    case Tier::general: return QStringLiteral("general");
    case Tier::readonly: return QStringLiteral("readonly");
    case Tier::cautious: return QStringLiteral("cautious");
    case Tier::mesh: return QStringLiteral("mesh");
    case Tier::council: return QStringLiteral("council");
    case Tier::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

std::optional<SubagentTracker::Tier> SubagentTracker::tierFromRawValue(const QString& raw)
{
    for (Tier tier : {Tier::general, Tier::readonly, Tier::cautious, Tier::mesh, Tier::council, Tier::unknown}) {
        if (tierRawValue(tier) == raw)
            return tier;
    }
    return std::nullopt;
}

QString SubagentTracker::tierCapitalized(Tier tier)
{
    const QString raw = tierRawValue(tier);
    return raw.left(1).toUpper() + raw.mid(1).toLower();
}
