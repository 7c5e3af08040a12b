#pragma once

#include <QJsonValue>

#include <optional>

// Loose readers for the knowledge library's booleans and integers, which the backend sends as
// JSON booleans, numbers or texts. An undefined QJsonValue stands for an absent member.

// true/false; a number (non-zero is true); the trimmed, lower-cased texts "true", "1", "yes" and
// "false", "0", "no". Anything else is absent.
std::optional<bool> knowledgeJSONBool(const QJsonValue& value);

// An integer; another number truncated toward zero; a boolean as 1 or 0; a trimmed decimal text
// with an optional sign that fits 64 bits. Anything else is absent.
std::optional<qint64> knowledgeJSONLenientInt(const QJsonValue& value);

// A JSON number by its integer value (truncated toward zero); anything else, booleans and texts
// included, is absent.
std::optional<qint64> knowledgeJSONInt(const QJsonValue& value);
