#pragma once

#include <QString>

#include <optional>

// "YouTube", "Vimeo", "Twitch", "Kick", "Rumble" for the service words (any case), else "the Web".
QString videoPlatformDisplayName(const std::optional<QString>& platform);
