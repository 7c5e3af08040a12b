#pragma once

#include <QString>

#include <optional>

// The main window's workspace.
enum class MainWorkspaceMode { Chat, Vault, Voice, Results, Knowledge };

namespace MainWorkspaceModes {
// The voice workspace is parked: voice is never the effective mode, a stored "voice" reads as chat
// and a switch to it is refused.
inline constexpr bool voiceStashed = true;

QString rawValue(MainWorkspaceMode mode);
std::optional<MainWorkspaceMode> fromRawValue(const QString& raw);
} // namespace MainWorkspaceModes
