#pragma once

#include <QString>

#include <optional>
#include <utility>

// The wizard's two paths and its steps, as the progress file and the step indicator know them.
enum class SetupPath { recommended, advanced };

namespace SetupStep {
inline constexpr int welcome = 0;
inline constexpr int backendStart = 1;
inline constexpr int optionalTools = 2;
inline constexpr int importAgent = 3;
inline constexpr int engineChoice = 4;
inline constexpr int done = 5;
inline constexpr int recommendedSetup = 6;
} // namespace SetupStep

// "recommended" or "advanced".
QString setupPathName(SetupPath path);

// (ordinal, total) of the step dots for `step` on the given path.
std::pair<int, int> stepIndicatorPosition(bool isRecommended, int step);

// The spoken name of a step ("Welcome", "Installing", ...; "Step <n>" for an unknown step).
QString stepAnnouncementName(int step);

// "Step <ordinal> of <total>: <name>".
QString stepAnnouncement(bool isRecommended, int step);

// The saved place of an interrupted setup: ~/.kavo/.setup_progress.json.
namespace SetupProgressFile {

struct Saved
{
    int step = 0;
    QString path;
};

// The saved step and path; nothing when the file is missing, unreadable, not a JSON object or
// has no integer "step". A "path" that is not a string reads as "recommended".
std::optional<Saved> load(const std::optional<QString>& folder = std::nullopt);
// Writes {"step": n, "path": ...} atomically; a failure (no ~/.kavo folder) is ignored.
void save(int step, SetupPath path, const std::optional<QString>& folder = std::nullopt);
// Removes the file; a missing file or any error is ignored.
void clear(const std::optional<QString>& folder = std::nullopt);

} // namespace SetupProgressFile
