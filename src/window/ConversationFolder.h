#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One user folder of the conversation list; its identity is `id`.
struct ConversationFolder
{
    enum class CodingKeys { id, name, sortOrder };
    static QString key(CodingKeys codingKey);
    static std::optional<CodingKeys> codingKey(QStringView text);

    QString id;
    QString name;
    qint64 sortOrder = 0; // "sort_order"

    // All three keys are required, each of its own type.
    static std::optional<ConversationFolder> fromJson(const QJsonObject& object);
    // All or nothing: one failing element fails the array.
    static std::optional<QList<ConversationFolder>> listFromJson(const QJsonArray& array);

    bool operator==(const ConversationFolder&) const = default;
};

size_t qHash(const ConversationFolder& folder, size_t seed = 0);
