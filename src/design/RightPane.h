#pragma once

#include <QString>

#include <array>
#include <optional>

class UserDefaults;

// The chat workspace's inspector panes, stored under their case names.
enum class RightPane { none, terminal, liveView, pluginDashboard, activity, mesh, memory };

// The stored choice of pane, one value per window layout. Older stored names that are no
// longer panes map onto current ones.
namespace RightPaneStorage {
inline const QString modernKey = QStringLiteral("kavo_modern_right_pane_v1");
inline const QString classicKey = QStringLiteral("kavo_right_pane");

constexpr std::array<RightPane, 7> allCases{RightPane::none,     RightPane::terminal, RightPane::liveView,
                                            RightPane::pluginDashboard, RightPane::activity, RightPane::mesh,
                                            RightPane::memory};

QString rawValue(RightPane pane);
// Exact, case-sensitive match of one of the seven raw values.
std::optional<RightPane> fromRawValue(const QString& raw);
// Never fails: nothing, "" and unknown names give activity; the retired "taskPlan" and
// "kanban" give activity, "patternInbox" and "scratchpad" none.
RightPane fromStoredValue(const std::optional<QString>& stored);

// The layout's key.
QString key(bool layoutIsModern);
// Modern: missing, "" or "none" give none. Classic: everything through fromStoredValue, so a
// first run shows the activity pane.
RightPane loadStored(bool layoutIsModern, const UserDefaults& defaults);
// Writes the raw value (none included) under the layout's key.
void saveStored(RightPane pane, bool layoutIsModern, UserDefaults& defaults);
} // namespace RightPaneStorage
