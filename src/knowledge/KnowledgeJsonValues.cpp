#include "knowledge/KnowledgeJsonValues.h"

#include <QLatin1String>
#include <QString>

#include <cmath>
#include <limits>

namespace {

// A finite number truncated toward zero, clamped into 64 bits.
qint64 truncatedKnowledgeNumber(double number)
{
    if (std::isnan(number))
        return 0;
    const double truncated = std::trunc(number);
    if (truncated >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(truncated);
}

// Exact integers keep every digit (a double would round beyond 2^53).
qint64 integerOfKnowledgeNumber(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (std::trunc(number) == number) {
        constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 exact = value.toInteger(sentinel);
        if (exact != sentinel)
            return exact;
    }
    return truncatedKnowledgeNumber(number);
}

} // namespace

std::optional<bool> knowledgeJSONBool(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString word = value.toString().trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("yes"))
            return true;
        if (word == QLatin1String("false") || word == QLatin1String("0") || word == QLatin1String("no"))
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> knowledgeJSONLenientInt(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble())
        return integerOfKnowledgeNumber(value);
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Only an optional sign and ASCII digits: toLongLong alone would also take spaces.
    const qsizetype start = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<qint64> knowledgeJSONInt(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return integerOfKnowledgeNumber(value);
}
