#pragma once

#include <QString>

// The calendars and contacts store's access state. The store is file-backed on Linux and needs
// no system permission, but the state is kept (in user defaults) so that the denied paths of
// the features stay real and testable.
enum class PimAuthorizationStatus { NotDetermined, Denied, FullAccess };

class PimStore
{
public:
    static PimAuthorizationStatus calendarAuthorization();
    static void setCalendarAuthorization(PimAuthorizationStatus status);
    // Grants access when the user has not decided yet; a decision already made stays.
    static PimAuthorizationStatus requestCalendarAccess();
};
