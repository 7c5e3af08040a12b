#pragma once

#include "app/MainWorkspaceMode.h"

#include <QString>

// The stored kind ("chat", "related", "activity") and visibility of the knowledge, Results and
// vault workspaces' own inspector panes; any other workspace reads and writes the vault's.
namespace WorkspaceInspectorPanes {
// The stored kind as the workspace's pane type reads it: only knowledge knows "related".
QString kind(MainWorkspaceMode mode);
bool isVisible(MainWorkspaceMode mode);
void setVisible(MainWorkspaceMode mode, bool visible);
// Pressing the toggle of `requested`: the pane takes that kind, shown unless it showed it already.
void toggle(MainWorkspaceMode mode, const QString& requested);
// The toggle rule: the new visibility after pressing `requested`.
bool visibleAfterToggle(const QString& current, bool visible, const QString& requested);
} // namespace WorkspaceInspectorPanes
