#pragma once

#include <QString>

#include <optional>

// The kind of one transcript bubble; travels as its raw string.
enum class BubbleType { user, agent, tool, error, thinking, system, btwEcho, btwPending, btwResult };

QString rawValue(BubbleType type);
// Exact, case-sensitive match of one of the nine raw strings.
std::optional<BubbleType> bubbleTypeFromRawValue(const QString& raw);
