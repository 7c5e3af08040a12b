#pragma once

#include <QJsonObject>

// The conversation's context-window figures as the backend reports them.
struct ContextUsage
{
    int estimatedTokens = 0;
    int contextLimit = 0;
    int messagesCount = 0;
    int summarizationTriggerTokens = 0;

    bool operator==(const ContextUsage&) const = default;

    // Each integer key that is missing or not an integer counts as 0.
    static ContextUsage fromJson(const QJsonObject& object);
};
