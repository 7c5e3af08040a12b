#include "design/RightPane.h"

#include "platform/UserDefaults.h"

#include <QMetaType>
#include <QVariant>

namespace RightPaneStorage {

QString rawValue(RightPane pane)
{
    switch (pane) {
    case RightPane::none: return QStringLiteral("none");
    case RightPane::terminal: return QStringLiteral("terminal");
    case RightPane::liveView: return QStringLiteral("liveView");
    case RightPane::pluginDashboard: return QStringLiteral("pluginDashboard");
    case RightPane::activity: return QStringLiteral("activity");
    case RightPane::mesh: return QStringLiteral("mesh");
    case RightPane::memory: return QStringLiteral("memory");
    }
    return QStringLiteral("none");
}

std::optional<RightPane> fromRawValue(const QString& raw)
{
    for (RightPane pane : allCases) {
        if (rawValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

RightPane fromStoredValue(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return RightPane::activity;
    const QString& value = *stored;
    if (value == QLatin1String("taskPlan") || value == QLatin1String("kanban"))
        return RightPane::activity;
    if (value == QLatin1String("patternInbox") || value == QLatin1String("scratchpad"))
        return RightPane::none;
    return fromRawValue(value).value_or(RightPane::activity);
}

QString key(bool layoutIsModern)
{
    return layoutIsModern ? modernKey : classicKey;
}

static std::optional<QString> storedRightPaneString(const UserDefaults& defaults, const QString& key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

RightPane loadStored(bool layoutIsModern, const UserDefaults& defaults)
{
    const std::optional<QString> stored = storedRightPaneString(defaults, key(layoutIsModern));
    if (layoutIsModern && (!stored || stored->isEmpty() || *stored == QLatin1String("none")))
        return RightPane::none;
    return fromStoredValue(stored);
}

void saveStored(RightPane pane, bool layoutIsModern, UserDefaults& defaults)
{
    defaults.setValue(key(layoutIsModern), rawValue(pane));
}

} // namespace RightPaneStorage
