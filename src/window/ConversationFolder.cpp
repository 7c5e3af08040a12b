#include "window/ConversationFolder.h"

#include "platform/JsonMembers.h"


#include <QHashFunctions>
#include <QJsonValue>

QString ConversationFolder::key(CodingKeys codingKey)
{
    switch (codingKey) {
    case CodingKeys::id: return QStringLiteral("id");
    case CodingKeys::name: return QStringLiteral("name");
    case CodingKeys::sortOrder: return QStringLiteral("sort_order");
    }
    return {};
}

std::optional<ConversationFolder::CodingKeys> ConversationFolder::codingKey(QStringView text)
{
    for (CodingKeys k : {CodingKeys::id, CodingKeys::name, CodingKeys::sortOrder}) {
        if (text == key(k))
            return k;
    }
    return std::nullopt;
}

std::optional<ConversationFolder> ConversationFolder::fromJson(const QJsonObject& object)
{
    const std::optional<QString> id = requiredStringMember(object, key(CodingKeys::id));
    const std::optional<QString> name = requiredStringMember(object, key(CodingKeys::name));
    const std::optional<qint64> sortOrder = requiredInt64Member(object, key(CodingKeys::sortOrder));
    if (!id || !name || !sortOrder)
        return std::nullopt;
    return ConversationFolder{*id, *name, *sortOrder};
}

std::optional<QList<ConversationFolder>> ConversationFolder::listFromJson(const QJsonArray& array)
{
    QList<ConversationFolder> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<ConversationFolder> folder = fromJson(element.toObject());
        if (!folder)
            return std::nullopt;
        out.append(std::move(*folder));
    }
    return out;
}

size_t qHash(const ConversationFolder& folder, size_t seed)
{
    return qHashMulti(seed, folder.id, folder.name, folder.sortOrder);
}
