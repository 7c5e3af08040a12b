#include "kanban/KanbanJSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QVariant>

KanbanJSONValue KanbanJSONValue::number(double value)
{
    KanbanJSONValue result(QJsonValue{value});
    result.m_kind = Kind::number;
    return result;
}

bool KanbanJSONValue::isReadable(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array) {
            if (!isReadable(element))
                return false;
        }
        return true;
    }
    case QJsonValue::Object:
        return isReadableKanbanObject(value.toObject());
    default:
        return true;
    }
}

bool isReadableKanbanObject(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!KanbanJSONValue::isReadable(it.value()))
            return false;
    }
    return true;
}

KanbanJSONValue::Kind KanbanJSONValue::kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return Kind::boolean;
    case QJsonValue::Double:
        // Qt keeps integers read from text (and made from qint64) as integers.
        return value.toVariant().typeId() == QMetaType::LongLong ? Kind::integer : Kind::number;
    case QJsonValue::String:
        return Kind::string;
    case QJsonValue::Array:
        return Kind::array;
    case QJsonValue::Object:
        return Kind::object;
    default:
        return Kind::null;
    }
}

bool KanbanJSONValue::equal(const QJsonValue& a, const QJsonValue& b)
{
    const Kind kind = kindOf(a);
    if (kind != kindOf(b)) {
        // A KanbanJSONValue::number whole value and the same integer are told apart by their tags.
        const bool numbers = (kind == Kind::integer || kind == Kind::number)
            && (kindOf(b) == Kind::integer || kindOf(b) == Kind::number);
        return numbers && a.toDouble() == b.toDouble();
    }
    switch (kind) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return a.toBool() == b.toBool();
    case Kind::integer:
        return a.toInteger() == b.toInteger();
    case Kind::number:
        return a.toDouble() == b.toDouble();
    case Kind::string:
        return a.toString() == b.toString();
    case Kind::array: {
        const QJsonArray left = a.toArray();
        const QJsonArray right = b.toArray();
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!equal(left.at(i), right.at(i)))
                return false;
        }
        return true;
    }
    case Kind::object:
        return equalObjects(a.toObject(), b.toObject());
    }
    return false;
}

bool KanbanJSONValue::equalObjects(const QJsonObject& a, const QJsonObject& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || !equal(it.value(), other.value()))
            return false;
    }
    return true;
}

size_t KanbanJSONValue::hashObject(const QJsonObject& object, size_t seed)
{
    // Equal objects write the same compact text (keys sorted); unequal ones may collide.
    return qHash(QJsonDocument(object).toJson(QJsonDocument::Compact), seed);
}
