#pragma once

#include <QJsonObject>

// The backend's report on the browser automation that web automation scripts need.
struct PlaywrightStatus
{
    bool available = false;
    bool browsersReady = false;
    // False: web automation is off in the backend's own configuration; no preference helps.
    bool webActConfigEnabled = true;

    bool operator==(const PlaywrightStatus&) const = default;

    static PlaywrightStatus fromJson(const QJsonObject& object);
};
