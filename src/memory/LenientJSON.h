#pragma once

#include "platform/JsonMembers.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Readers of loosely typed values in the per-turn influence payloads: a missing key or a value
// of another type gives an empty or false default, never an error. `value` is absent when the key
// is missing (QJsonValue::Undefined).
std::optional<qint64> lenientInt(const QJsonValue& value);
std::optional<QString> lenientString(const QJsonValue& value);
bool lenientBool(const QJsonValue& value);
QList<QJsonObject> lenientObjects(const QJsonValue& value);

// A plain text: the value when it is a string, else empty.
QString lenientPlainText(const QJsonValue& value);
// A list of texts: an all-string array unchanged, else the string elements of an array, else empty.
QStringList lenientTextList(const QJsonValue& value);
// An object, else an empty one.
QJsonObject lenientObject(const QJsonValue& value);
// The objects of an array only when every element is an object; else nothing.
std::optional<QList<QJsonObject>> strictObjectArray(const QJsonValue& value);
