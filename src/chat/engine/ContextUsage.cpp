#include "chat/engine/ContextUsage.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {
int integerOrZero(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}
} // namespace

ContextUsage ContextUsage::fromJson(const QJsonObject& object)
{
    ContextUsage usage;
    usage.estimatedTokens = integerOrZero(object.value(QStringLiteral("estimated_tokens")));
    usage.contextLimit = integerOrZero(object.value(QStringLiteral("context_limit")));
    usage.messagesCount = integerOrZero(object.value(QStringLiteral("messages_count")));
    usage.summarizationTriggerTokens = integerOrZero(object.value(QStringLiteral("summarization_trigger_tokens")));
    return usage;
}
