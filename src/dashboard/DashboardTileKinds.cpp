#include "dashboard/DashboardTileKinds.h"

#include "dashboard/DashboardTileBodies.h"
#include "dashboard/DashboardTilePayload.h"
#include "dashboard/DashboardVitalsSeverity.h"
#include "design/KavoTheme.h"
#include "platform/JsonMembers.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <array>

namespace {

const QString& dashboardKindItemsKey()
{
    static const QString key = QStringLiteral("items");
    return key;
}

template <typename Body> QWidget* dashboardKindBody(const DashboardTilePayload& payload, QWidget* parent)
{
    return new Body(payload, parent);
}

bool dashboardKindReadsHeadlines(const QJsonObject& object, DashboardTilePayload& payload)
{
    return readOptionalObjectListMember(object, dashboardKindItemsKey(), payload.newsItems, &DashboardNewsItem::fromJson);
}

bool dashboardKindReadsReminders(const QJsonObject& object, DashboardTilePayload& payload)
{
    return readOptionalObjectListMember(object, dashboardKindItemsKey(), payload.reminderItems,
                                        &DashboardReminderItem::fromJson);
}

bool dashboardKindReadsKanbanItems(const QJsonObject& object, DashboardTilePayload& payload)
{
    return readOptionalObjectListMember(object, dashboardKindItemsKey(), payload.kanbanItems,
                                        &DashboardKanbanItem::fromJson);
}

// Items of an unknown shape: read as reminders and as headlines, each kept only when they fit it.
bool dashboardKindReadsEitherItems(const QJsonObject& object, DashboardTilePayload& payload)
{
    if (!dashboardKindReadsReminders(object, payload))
        payload.reminderItems.reset();
    if (!dashboardKindReadsHeadlines(object, payload))
        payload.newsItems.reset();
    return true;
}

bool dashboardKindReadsVitals(const QJsonObject& object, DashboardTilePayload& payload)
{
    // The vitals sit beside "kind"; a bad vitals key costs only the vitals.
    payload.systemVitals = DashboardSystemVitals::fromJson(object);
    return dashboardKindReadsEitherItems(object, payload);
}

std::optional<QColor> dashboardKindInfoAccent(const DashboardTilePayload&, const KavoTheme& theme)
{
    return theme.status.info;
}

std::optional<QColor> dashboardKindUrgentAccent(const DashboardTilePayload& payload, const KavoTheme& theme)
{
    for (const DashboardReminderItem& item : payload.reminderItems.value_or(QList<DashboardReminderItem>())) {
        if (item.urgency == QStringLiteral("high"))
            return theme.status.warn;
    }
    return std::nullopt;
}

std::optional<QColor> dashboardKindVitalsAccent(const DashboardTilePayload& payload, const KavoTheme& theme)
{
    if (!payload.systemVitals)
        return std::nullopt;
    return vitalsSeverityColor(dashboardVitalsAlertLevel(*payload.systemVitals), theme);
}

const DashboardTileKind kDashboardGenericKind{QLatin1String(), &dashboardKindReadsEitherItems,
                                              &dashboardKindBody<GenericTileBody>, nullptr, std::nullopt};

const std::array kDashboardTileKinds{
    DashboardTileKind{DashboardTileKindName::weather, &dashboardKindReadsEitherItems, &dashboardKindBody<WeatherTileBody>,
                      &dashboardKindInfoAccent, std::nullopt},
    DashboardTileKind{DashboardTileKindName::calendar, &dashboardKindReadsEitherItems, &dashboardKindBody<CalendarTileBody>,
                      &dashboardKindInfoAccent, PimEntity::Events},
    DashboardTileKind{DashboardTileKindName::reminders, &dashboardKindReadsReminders, &dashboardKindBody<RemindersTileBody>,
                      &dashboardKindUrgentAccent, PimEntity::Reminders},
    DashboardTileKind{DashboardTileKindName::markets, &dashboardKindReadsEitherItems, &dashboardKindBody<MarketsTileBody>, nullptr,
                      std::nullopt},
    DashboardTileKind{DashboardTileKindName::news, &dashboardKindReadsHeadlines, &dashboardKindBody<NewsTileBody>, nullptr, std::nullopt},
    DashboardTileKind{DashboardTileKindName::memoryNote, &dashboardKindReadsEitherItems, &dashboardKindBody<MemoryTileBody>, nullptr,
                      std::nullopt},
    DashboardTileKind{DashboardTileKindName::systemVitals, &dashboardKindReadsVitals, &dashboardKindBody<SystemVitalsTileBody>,
                      &dashboardKindVitalsAccent, std::nullopt},
    DashboardTileKind{DashboardTileKindName::kanban, &dashboardKindReadsKanbanItems, &dashboardKindBody<GenericTileBody>, nullptr,
                      std::nullopt},
};

} // namespace

const DashboardTileKind& dashboardTileKind(const QString& kind)
{
    for (const DashboardTileKind& entry : kDashboardTileKinds) {
        if (kind == entry.name)
            return entry;
    }
    return kDashboardGenericKind;
}

bool dashboardTileShowsCalendar(const DashboardTilePayload& payload)
{
    return dashboardTileKind(payload.kind).access == PimEntity::Events;
}
