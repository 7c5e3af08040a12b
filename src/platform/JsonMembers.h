#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Lenient readers of backend JSON: a member of the wrong type reads as missing.

// The body parsed as a JSON object; nothing when it is not valid JSON or not an object.
std::optional<QJsonObject> jsonObjectOf(const QByteArray& body);

QString stringMember(const QJsonObject& object, const QString& key, const QString& fallback = {});
std::optional<QString> optionalStringMember(const QJsonObject& object, const QString& key);
int intMember(const QJsonObject& object, const QString& key, int fallback = 0);
bool boolMember(const QJsonObject& object, const QString& key, bool fallback = false);

// A flag sent as a boolean, a number or a word ("true", "yes", "on", "1" and their opposites).
std::optional<bool> looseFlag(const QJsonValue& value);
