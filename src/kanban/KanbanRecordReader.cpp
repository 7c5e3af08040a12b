#include "kanban/KanbanRecordReader.h"

#include "kanban/KanbanJSONValue.h"

#include <QJsonArray>

#include <cmath>

namespace {

std::optional<qint64> kanbanIntegralValue(const QJsonValue& value)
{
    if (KanbanJSONValue::kindOf(value) == KanbanJSONValue::Kind::integer)
        return value.toInteger();
    if (!value.isDouble())
        return std::nullopt;
    // A whole number written with a fraction ("5.0") still counts as an integer.
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

void KanbanRecordReader::fail(const QString& key)
{
    if (!m_failedKey)
        m_failedKey = key;
}

void KanbanRecordReader::failMissing(const QString& key)
{
    if (!m_failedKey) {
        m_failedKey = key;
        m_missing = true;
    }
}

QString KanbanRecordReader::errorText() const
{
    if (!m_failedKey)
        return {};
    if (m_missing)
        return QStringLiteral("missing key \"%1\"").arg(*m_failedKey);
    return QStringLiteral("invalid value for key \"%1\"").arg(*m_failedKey);
}

QString KanbanRecordReader::text(const QString& key, const QString& fallback)
{
    return optionalText(key).value_or(fallback);
}

std::optional<QString> KanbanRecordReader::optionalText(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        fail(key);
        return std::nullopt;
    }
    return value.toString();
}

qint64 KanbanRecordReader::integer(const QString& key, qint64 fallback)
{
    return optionalInteger(key).value_or(fallback);
}

std::optional<qint64> KanbanRecordReader::optionalInteger(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const std::optional<qint64> integral = kanbanIntegralValue(value);
    if (!integral)
        fail(key);
    return integral;
}

std::optional<double> KanbanRecordReader::optionalNumber(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble()) {
        fail(key);
        return std::nullopt;
    }
    return value.toDouble();
}

bool KanbanRecordReader::boolean(const QString& key, bool fallback)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isBool()) {
        fail(key);
        return fallback;
    }
    return value.toBool();
}

QStringList KanbanRecordReader::textList(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray()) {
        fail(key);
        return {};
    }
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) {
            fail(key);
            return {};
        }
        list << element.toString();
    }
    return list;
}

QJsonObject KanbanRecordReader::object(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject() || !isReadableKanbanObject(value.toObject())) {
        fail(key);
        return {};
    }
    return value.toObject();
}
