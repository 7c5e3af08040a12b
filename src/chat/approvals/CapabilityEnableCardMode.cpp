#include "chat/approvals/CapabilityEnableCardMode.h"

QString CapabilityEnableCardMode::taskKey() const
{
    if (!isEnable())
        return QStringLiteral("settings");
    return QStringLiteral("enable:") + offer->pref + u':' + offer->also.join(u',');
}

bool CapabilityEnableCardMode::operator==(const CapabilityEnableCardMode& other) const
{
    if (isEnable() != other.isEnable())
        return false;
    if (!isEnable())
        return true;
    return offer->pref == other.offer->pref && offer->also == other.offer->also && offer->title == other.offer->title
           && offer->body == other.offer->body;
}
