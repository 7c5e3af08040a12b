#include "activity/ActivitySources.h"

#include <QHash>

namespace {

struct ActivitySourceLook
{
    QString label; // empty: the source as received
    QString symbol;
};

const QHash<QString, ActivitySourceLook>& activitySourceLooks()
{
    static const QHash<QString, ActivitySourceLook> looks{
        {QStringLiteral("agent"), {QStringLiteral("agent"), QStringLiteral("brain.head.profile")}},
        {QStringLiteral("subagent"), {QStringLiteral("subagent"), QStringLiteral("person.2.gobackward")}},
        {QStringLiteral("kanban-worker"), {QStringLiteral("kanban worker"), QStringLiteral("person.2.gobackward")}},
        {QStringLiteral("background_task"), {QStringLiteral("background"), QStringLiteral("moon.stars")}},
        {QStringLiteral("background"), {QString(), QStringLiteral("moon.stars")}},
        {QStringLiteral("task_plan"), {QStringLiteral("task plan"), QStringLiteral("list.bullet.rectangle")}},
        {QStringLiteral("kanban"), {QStringLiteral("Kanban"), QStringLiteral("rectangle.split.3x1")}},
        {QStringLiteral("kanban_coordinator"), {QStringLiteral("coordinator"), QStringLiteral("person.2.badge.gearshape")}},
        {QStringLiteral("cron"), {QStringLiteral("cron"), QStringLiteral("clock.arrow.circlepath")}},
        {QStringLiteral("curiosity"), {QStringLiteral("curiosity"), QStringLiteral("sparkles")}},
        {QStringLiteral("drives"), {QStringLiteral("drives"), QStringLiteral("externaldrive")}},
        {QStringLiteral("proactive"), {QStringLiteral("proactive"), QStringLiteral("bell.badge")}},
        {QStringLiteral("mlx"), {QStringLiteral("mlx"), QStringLiteral("cpu")}},
        {QStringLiteral("utility_model"), {QStringLiteral("utility"), QStringLiteral("wrench.adjustable")}},
        {QStringLiteral("plugin"), {QStringLiteral("plugin"), QStringLiteral("puzzlepiece.extension")}},
        {QStringLiteral("live_view"), {QStringLiteral("live"), QStringLiteral("dot.radiowaves.left.and.right")}},
    };
    return looks;
}

} // namespace

QString sourceLabel(const QString& source)
{
    const auto found = activitySourceLooks().constFind(source.toLower());
    if (found == activitySourceLooks().constEnd() || found->label.isEmpty())
        return source;
    return found->label;
}

QString sourceSymbol(const QString& source)
{
    const auto found = activitySourceLooks().constFind(source.toLower());
    return found == activitySourceLooks().constEnd() ? QStringLiteral("circle.dotted") : found->symbol;
}

bool isSubagentSource(const QString& source)
{
    const QString lowered = source.toLower();
    return lowered == QStringLiteral("subagent") || lowered.startsWith(QStringLiteral("subagent_"))
           || lowered == QStringLiteral("kanban-worker");
}
