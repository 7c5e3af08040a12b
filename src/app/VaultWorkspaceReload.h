#pragma once

#include <QJsonObject>

#include <optional>

inline constexpr char kVaultWorkspaceShouldReload[] = "kavo.vaultWorkspaceShouldReload";
inline constexpr char kVaultCaptureUserInfoKey[] = "kavo.vaultCapture";

// Tells the Vault workspace that its notes changed; the new capture travels along when known.
void postVaultWorkspaceShouldReload(const std::optional<QJsonObject>& capture = std::nullopt);
