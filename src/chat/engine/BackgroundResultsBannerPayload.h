#pragma once

#include <QString>

#include <optional>

// One announcement of results committed in a conversation other than the one on screen. The
// banner shows the texts; the other fields travel with it for the host's action.
struct BackgroundResultsBannerPayload
{
    QString message;
    QString actionTitle;
    QString actionAccessibilityLabel;
    std::optional<QString> projectID;
    QString threadID;
    int coalescedCount = 1; // how many announcements this one stands for
    bool actionEnabled = false;

    bool operator==(const BackgroundResultsBannerPayload&) const = default;
};
