#include "chat/engine/BubbleType.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<BubbleType, const char*>, 9> kRawValues{{
    {BubbleType::user, "user"},
    {BubbleType::agent, "agent"},
    {BubbleType::tool, "tool"},
    {BubbleType::error, "error"},
    {BubbleType::thinking, "thinking"},
    {BubbleType::system, "system"},
    {BubbleType::btwEcho, "btw_echo"},
    {BubbleType::btwPending, "btw_pending"},
    {BubbleType::btwResult, "btw_result"},
}};
} // namespace

QString rawValue(BubbleType type)
{
    for (const auto& [value, raw] : kRawValues) {
        if (value == type)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<BubbleType> bubbleTypeFromRawValue(const QString& raw)
{
    for (const auto& [value, text] : kRawValues) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}
