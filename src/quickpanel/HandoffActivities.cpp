#include "quickpanel/HandoffActivities.h"

#include "text/GraphemeText.h"

#include <QCoreApplication>
#include <QHash>

namespace {

constexpr qsizetype kHandoffPromptCharacters = 4000;

QHash<QString, std::shared_ptr<UserActivity>>& handoffSlots()
{
    static QHash<QString, std::shared_ptr<UserActivity>> activities;
    return activities;
}

void makeHandoffCurrent(const std::shared_ptr<UserActivity>& activity)
{
    std::shared_ptr<UserActivity>& slot = handoffSlots()[activity->activityType];
    if (slot)
        slot->valid = false;
    slot = activity;
}

} // namespace

std::shared_ptr<const UserActivity> HandoffActivities::current(const QString& activityType)
{
    return handoffSlots().value(activityType);
}

void HandoffActivities::reset()
{
    handoffSlots().clear();
}

void publishQuickPanelHandoff(const std::optional<QString>& prompt)
{
    auto activity = std::make_shared<UserActivity>();
    activity->activityType = HandoffActivities::quickPanelType;
    activity->title = QCoreApplication::translate("Handoff", "Ask Kavo", "Handoff quick panel title");
    const QString trimmed = prompt.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        activity->userInfo.insert(QStringLiteral("prompt"), GraphemeText::left(trimmed, kHandoffPromptCharacters));
    makeHandoffCurrent(activity);
}

void publishThreadHandoff(const QString& threadID, const std::optional<QString>& title)
{
    const QString id = threadID.trimmed();
    if (id.isEmpty())
        return;
    auto activity = std::make_shared<UserActivity>();
    activity->activityType = HandoffActivities::threadType;
    const QString trimmedTitle = title.value_or(QString()).trimmed();
    activity->title = trimmedTitle.isEmpty()
                          ? QCoreApplication::translate("Handoff", "Kavo conversation", "Handoff activity title")
                          : trimmedTitle;
    activity->userInfo.insert(QStringLiteral("thread_id"), id);
    makeHandoffCurrent(activity);
}
