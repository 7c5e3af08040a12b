#include "platform/JsonMembers.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLatin1String>

#include <cmath>

std::optional<QJsonObject> jsonObjectOf(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString stringMember(const QJsonObject& object, const QString& key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

std::optional<QString> optionalStringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

int intMember(const QJsonObject& object, const QString& key, int fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    return static_cast<int>(value.toInteger());
}

bool boolMember(const QJsonObject& object, const QString& key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

std::optional<bool> looseFlag(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString word = value.toString().trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("yes") || word == QLatin1String("on"))
            return true;
        if (word == QLatin1String("false") || word == QLatin1String("0") || word == QLatin1String("no") || word == QLatin1String("off"))
            return false;
    }
    return std::nullopt;
}

std::optional<QJsonArray> objectOnlyArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

std::optional<QStringList> strictTextArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    const QJsonArray array = value.toArray();
    texts.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}


namespace {

// A member looked at where it lies in its object, without a copy of its value: most members are
// texts and numbers read once. The type is Undefined when the member is missing.
struct JsonMemberInPlace
{
    QJsonValue::Type type = QJsonValue::Undefined;
    QJsonObject::const_iterator at;

    bool isAbsent() const { return type == QJsonValue::Undefined || type == QJsonValue::Null; }
    QJsonValueConstRef value() const { return *at; }
};

JsonMemberInPlace jsonMemberInPlace(const QJsonObject& object, const QString& key)
{
    const QJsonObject::const_iterator at = object.constFind(key);
    if (at == object.constEnd())
        return {};
    return {(*at).type(), at};
}

std::optional<qint64> integralJsonValue(const JsonMemberInPlace& member)
{
    if (member.type != QJsonValue::Double)
        return std::nullopt;
    const double number = member.value().toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    // Integers parsed from the text keep their exact value; toInteger refuses what does not fit.
    constexpr qint64 sentinel = -1;
    const qint64 integer = member.value().toInteger(sentinel);
    if (integer == sentinel && number != -1.0)
        return std::nullopt;
    return integer;
}

} // namespace

std::optional<QString> requiredStringMember(const QJsonObject& object, const QString& key)
{
    const JsonMemberInPlace member = jsonMemberInPlace(object, key);
    if (member.type != QJsonValue::String)
        return std::nullopt;
    return member.value().toString();
}

std::optional<qint64> requiredInt64Member(const QJsonObject& object, const QString& key)
{
    return integralJsonValue(jsonMemberInPlace(object, key));
}

bool readOptionalStringMember(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    out.reset();
    const JsonMemberInPlace member = jsonMemberInPlace(object, key);
    if (member.isAbsent())
        return true;
    if (member.type != QJsonValue::String)
        return false;
    out = member.value().toString();
    return true;
}

bool readOptionalBoolMember(const QJsonObject& object, const QString& key, std::optional<bool>& out)
{
    out.reset();
    const JsonMemberInPlace member = jsonMemberInPlace(object, key);
    if (member.isAbsent())
        return true;
    if (member.type != QJsonValue::Bool)
        return false;
    out = member.value().toBool();
    return true;
}

bool readOptionalInt64Member(const QJsonObject& object, const QString& key, std::optional<qint64>& out)
{
    out.reset();
    const JsonMemberInPlace member = jsonMemberInPlace(object, key);
    if (member.isAbsent())
        return true;
    out = integralJsonValue(member);
    return out.has_value();
}

bool readOptionalDoubleMember(const QJsonObject& object, const QString& key, std::optional<double>& out)
{
    out.reset();
    const JsonMemberInPlace member = jsonMemberInPlace(object, key);
    if (member.isAbsent())
        return true;
    if (member.type != QJsonValue::Double)
        return false;
    out = member.value().toDouble();
    return true;
}

bool readOptionalStringListMember(const QJsonObject& object, const QString& key, std::optional<QStringList>& out)
{
    out.reset();
    const JsonMemberInPlace member = jsonMemberInPlace(object, key);
    if (member.isAbsent())
        return true;
    if (member.type != QJsonValue::Array)
        return false;
    // Read through a const array: a mutable one copies its elements before its first iterator.
    const QJsonArray array = member.value().toArray();
    QStringList list;
    list.reserve(array.size());
    for (auto element = array.constBegin(); element != array.constEnd(); ++element) {
        const QJsonValueConstRef text = *element;
        if (text.type() != QJsonValue::String)
            return false;
        list.append(text.toString());
    }
    out = std::move(list);
    return true;
}
