#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Lenient readers of backend JSON: a member of the wrong type reads as missing.

// The body parsed as a JSON object; nothing when it is not valid JSON or not an object.
std::optional<QJsonObject> jsonObjectOf(const QByteArray& body);

QString stringMember(const QJsonObject& object, const QString& key, const QString& fallback = {});
std::optional<QString> optionalStringMember(const QJsonObject& object, const QString& key);
int intMember(const QJsonObject& object, const QString& key, int fallback = 0);
bool boolMember(const QJsonObject& object, const QString& key, bool fallback = false);

// A flag sent as a boolean, a number or a word ("true", "yes", "on", "1" and their opposites).
std::optional<bool> looseFlag(const QJsonValue& value);
// The strings of an array only when every element is a string; else nothing.
std::optional<QStringList> strictTextArray(const QJsonValue& value);
// The array only when every element is an object; else nothing.
std::optional<QJsonArray> objectOnlyArray(const QJsonValue& value);

// Strict readers, for records where a member of the wrong type fails the whole record.

// A required string member; nothing when missing, null or not a string.
std::optional<QString> requiredStringMember(const QJsonObject& object, const QString& key);
// A required integer member (a number with an integral value in 64-bit range).
std::optional<qint64> requiredInt64Member(const QJsonObject& object, const QString& key);

// Optional members: `ok` is false when the member holds another type; a missing or null
// member leaves `out` empty.
bool readOptionalStringMember(const QJsonObject& object, const QString& key, std::optional<QString>& out);
bool readOptionalBoolMember(const QJsonObject& object, const QString& key, std::optional<bool>& out);
bool readOptionalInt64Member(const QJsonObject& object, const QString& key, std::optional<qint64>& out);
bool readOptionalDoubleMember(const QJsonObject& object, const QString& key, std::optional<double>& out);
// An array whose every element is a string.
bool readOptionalStringListMember(const QJsonObject& object, const QString& key, std::optional<QStringList>& out);

// An array of records: every element must be an object that `decode` (QJsonObject →
// std::optional<T>) reads; one failing element fails the member.
template<typename T, typename Decode>
bool readOptionalObjectListMember(const QJsonObject& object, const QString& key, std::optional<QList<T>>& out,
    Decode decode)
{
    out.reset();
    const QJsonObject::const_iterator member = object.constFind(key);
    if (member == object.constEnd() || (*member).isNull())
        return true;
    if (!(*member).isArray())
        return false;
    const QJsonArray array = (*member).toArray();
    QList<T> list;
    list.reserve(array.size());
    // Each element looked at in place rather than copied out first.
    for (auto element = array.constBegin(); element != array.constEnd(); ++element) {
        if (!(*element).isObject())
            return false;
        std::optional<T> item = decode((*element).toObject());
        if (!item)
            return false;
        list.append(std::move(*item));
    }
    out = std::move(list);
    return true;
}

// One nested record, read by `decode` as above.
template<typename T, typename Decode>
bool readOptionalObjectMember(const QJsonObject& object, const QString& key, std::optional<T>& out, Decode decode)
{
    out.reset();
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isObject())
        return false;
    out = decode(value.toObject());
    return out.has_value();
}
