#pragma once

#include <QString>

// The chat workspace's inspector panes, stored under their case names.
enum class RightPane { none, terminal, liveView, pluginDashboard, activity, mesh, memory };
