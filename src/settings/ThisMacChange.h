#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One setting of this computer that the agent changed, as the backend's diary reports it.
struct ThisMacChange
{
    QString id;
    QString what;
    QString before;
    bool wasUnset = false;
    QString after;
    QString when; // ISO 8601 internet date-time, as sent
    bool verified = true;

    bool operator==(const ThisMacChange&) const = default;

    // One entry of the "changes" list; nothing when "id" or "what" is empty once trimmed.
    static std::optional<ThisMacChange> fromJSON(const QJsonObject& object);
};
