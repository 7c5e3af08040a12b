#pragma once

#include <QString>

#include <optional>

// The record of the accepted agreement version.
namespace EULAAcceptance {

inline constexpr auto kDefaultsKey = "kavo_eula_accepted_version_v1";

// Reads ".eula_acceptance.json" in `folder` (default ~/.kavo), else the user default
// (then copies it into the record). Empty when nothing is recorded. Never fails.
std::optional<QString> acceptedVersion(const std::optional<QString>& folder = std::nullopt);

} // namespace EULAAcceptance
