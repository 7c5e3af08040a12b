#include "settings/ThisMacChange.h"

#include "platform/JsonMembers.h"

std::optional<ThisMacChange> ThisMacChange::fromJSON(const QJsonObject& object)
{
    ThisMacChange change;
    change.id = stringMember(object, QStringLiteral("id")).trimmed();
    change.what = stringMember(object, QStringLiteral("what")).trimmed();
    if (change.id.isEmpty() || change.what.isEmpty())
        return std::nullopt;
    change.before = stringMember(object, QStringLiteral("before"));
    change.wasUnset = boolMember(object, QStringLiteral("was_unset"), false);
    change.after = stringMember(object, QStringLiteral("after"));
    change.when = stringMember(object, QStringLiteral("when"));
    change.verified = boolMember(object, QStringLiteral("verified"), true);
    return change;
}
