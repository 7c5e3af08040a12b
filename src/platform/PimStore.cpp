#include "platform/PimStore.h"

#include "platform/UserDefaults.h"

namespace {

const QString kPimCalendarAccessKey = QStringLiteral("kavo_pim_calendar_access");

} // namespace

PimAuthorizationStatus PimStore::calendarAuthorization()
{
    const QString value = UserDefaults::standard().stringValue(kPimCalendarAccessKey);
    if (value == QLatin1String("denied"))
        return PimAuthorizationStatus::Denied;
    if (value == QLatin1String("full_access"))
        return PimAuthorizationStatus::FullAccess;
    return PimAuthorizationStatus::NotDetermined;
}

void PimStore::setCalendarAuthorization(PimAuthorizationStatus status)
{
    switch (status) {
    case PimAuthorizationStatus::NotDetermined:
        UserDefaults::standard().remove(kPimCalendarAccessKey);
        return;
    case PimAuthorizationStatus::Denied:
        UserDefaults::standard().setValue(kPimCalendarAccessKey, QStringLiteral("denied"));
        return;
    case PimAuthorizationStatus::FullAccess:
        UserDefaults::standard().setValue(kPimCalendarAccessKey, QStringLiteral("full_access"));
        return;
    }
}

PimAuthorizationStatus PimStore::requestCalendarAccess()
{
    if (calendarAuthorization() == PimAuthorizationStatus::NotDetermined)
        setCalendarAuthorization(PimAuthorizationStatus::FullAccess);
    return calendarAuthorization();
}
