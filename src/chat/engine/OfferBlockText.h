#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// The text format shared by the in-chat offers: a start marker naming the kind, one JSON
// object, and "<<<end>>>". Pure functions, safe on any thread.
namespace OfferBlockText {

inline constexpr char16_t kEndMarker[] = u"<<<end>>>";

// The JSON object between the first `startMarker` and the first end marker after it; nothing
// when either marker is missing or the text between them is not a JSON object.
std::optional<QJsonObject> firstBlockObject(const QString& text, QStringView startMarker);

// The text without its first block of `startMarker`. Without that marker the text comes back
// unchanged; otherwise the joined remainder, trimmed (an unterminated block drops its tail).
QString strippingFirstBlock(const QString& text, QStringView startMarker);

// The text without any block of `startMarker`, always trimmed.
QString strippingEveryBlock(const QString& text, QStringView startMarker);

// Trimmed of white space and line breaks at both ends.
QString trimmed(const QString& text);

// The first `count` user-perceived characters.
QString prefixCharacters(const QString& text, int count);

// The member as a string when it is one.
std::optional<QString> stringMember(const QJsonObject& object, const QString& key);

} // namespace OfferBlockText
