#pragma once

#include <QString>

#include <optional>

// The record of the accepted agreement version.
namespace EULAAcceptance {

inline constexpr auto kDefaultsKey = "kavo_eula_accepted_version_v1";
// The version the user must have accepted, compared as a whole string.
inline constexpr auto currentVersion = "0.9.3";

// The accepted version: the record ".eula_acceptance.json" in `folder` (default ~/.kavo), else
// the user default (copied into the record), else, without a folder, the preferences file of
// earlier releases (copied only when it holds the current version). Never fails.
std::optional<QString> acceptedVersion(const std::optional<QString>& folder = std::nullopt);
// True exactly when the accepted version is the current one.
bool isCurrentVersionAccepted(const std::optional<QString>& folder = std::nullopt);
// Writes {"version", "accepted_at"} atomically to the record, creating its folder; failures are ignored.
void recordAcceptance(const QString& version, const std::optional<QString>& folder = std::nullopt);
// <folder>/.eula_acceptance.json.
QString acceptanceFileURL(const std::optional<QString>& folder = std::nullopt);
// The record's non-empty "version" string, or nothing.
std::optional<QString> fileVersion(const std::optional<QString>& folder = std::nullopt);
// The bundled agreement (Markdown), or nothing when it is missing or not UTF-8.
std::optional<QString> agreementDocumentText();

} // namespace EULAAcceptance
