#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// A published user activity. Linux has no Handoff, so an activity lives only in memory: the
// latest one of each type is current and valid until a new one of its type replaces it.
struct UserActivity
{
    QString activityType;
    QString title;
    QVariantMap userInfo;
    bool eligibleForHandoff = true;
    bool eligibleForSearch = true;
    bool needsSave = true;
    bool valid = true;
};

namespace HandoffActivities {

inline const QString quickPanelType = QStringLiteral("com.kavo.handoff.quickpanel");
inline const QString threadType = QStringLiteral("com.kavo.handoff.thread");

// The current activity of a type; null before the first one. An earlier activity, still held
// by a caller, reads as no longer valid once it is replaced.
std::shared_ptr<const UserActivity> current(const QString& activityType);

// Forgets both slots (tests).
void reset();

} // namespace HandoffActivities

// "Ask Kavo", with the trimmed prompt's first 4000 characters when one is given.
void publishQuickPanelHandoff(const std::optional<QString>& prompt = std::nullopt);

// The selected conversation; a blank id leaves the previous thread activity current.
void publishThreadHandoff(const QString& threadID, const std::optional<QString>& title);
