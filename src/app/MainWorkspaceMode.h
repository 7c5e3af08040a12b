#pragma once

#include <QString>

#include <optional>

// The main window's workspace.
enum class MainWorkspaceMode { Chat, Vault, Voice, Results, Knowledge };

namespace MainWorkspaceModes {
QString rawValue(MainWorkspaceMode mode);
std::optional<MainWorkspaceMode> fromRawValue(const QString& raw);
} // namespace MainWorkspaceModes
