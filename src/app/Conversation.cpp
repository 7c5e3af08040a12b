#include "app/Conversation.h"

#include "platform/JsonMembers.h"


#include <QHashFunctions>
#include <QJsonValue>

QString Conversation::key(CodingKeys codingKey)
{
    switch (codingKey) {
    case CodingKeys::threadID: return QStringLiteral("thread_id");
    case CodingKeys::title: return QStringLiteral("title");
    case CodingKeys::createdAt: return QStringLiteral("created_at");
    case CodingKeys::folderID: return QStringLiteral("folder_id");
    case CodingKeys::pinned: return QStringLiteral("pinned");
    case CodingKeys::archived: return QStringLiteral("archived");
    case CodingKeys::sortOrder: return QStringLiteral("sort_order");
    }
    return {};
}

std::optional<Conversation::CodingKeys> Conversation::codingKey(QStringView text)
{
    for (CodingKeys k : {CodingKeys::threadID, CodingKeys::title, CodingKeys::createdAt, CodingKeys::folderID,
                         CodingKeys::pinned, CodingKeys::archived, CodingKeys::sortOrder}) {
        if (text == key(k))
            return k;
    }
    return std::nullopt;
}

std::optional<Conversation> Conversation::fromJson(const QJsonObject& object)
{
    const std::optional<QString> threadID = requiredStringMember(object, key(CodingKeys::threadID));
    const std::optional<QString> title = requiredStringMember(object, key(CodingKeys::title));
    const std::optional<QString> createdAt = requiredStringMember(object, key(CodingKeys::createdAt));
    if (!threadID || !title || !createdAt)
        return std::nullopt;

    Conversation c;
    c.threadID = *threadID;
    c.title = *title;
    c.createdAt = *createdAt;
    if (!readOptionalStringMember(object, key(CodingKeys::folderID), c.folderID)
        || !readOptionalBoolMember(object, key(CodingKeys::pinned), c.pinned)
        || !readOptionalBoolMember(object, key(CodingKeys::archived), c.archived)
        || !readOptionalInt64Member(object, key(CodingKeys::sortOrder), c.sortOrder))
        return std::nullopt;
    return c;
}

std::optional<QList<Conversation>> Conversation::listFromJson(const QJsonArray& array)
{
    QList<Conversation> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<Conversation> c = fromJson(element.toObject());
        if (!c)
            return std::nullopt;
        out.append(std::move(*c));
    }
    return out;
}

QJsonObject Conversation::toJson() const
{
    QJsonObject object{{key(CodingKeys::threadID), threadID},
                       {key(CodingKeys::title), title},
                       {key(CodingKeys::createdAt), createdAt}};
    if (folderID)
        object.insert(key(CodingKeys::folderID), *folderID);
    if (pinned)
        object.insert(key(CodingKeys::pinned), *pinned);
    if (archived)
        object.insert(key(CodingKeys::archived), *archived);
    if (sortOrder)
        object.insert(key(CodingKeys::sortOrder), *sortOrder);
    return object;
}

size_t qHash(const Conversation& c, size_t seed)
{
    // Each optional feeds a presence flag first, so absent and empty/false hash apart.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, c.threadID);
    seed = combine(seed, c.title);
    seed = combine(seed, c.createdAt);
    seed = combine(seed, c.folderID.has_value());
    if (c.folderID)
        seed = combine(seed, *c.folderID);
    seed = combine(seed, c.pinned.has_value());
    if (c.pinned)
        seed = combine(seed, *c.pinned);
    seed = combine(seed, c.archived.has_value());
    if (c.archived)
        seed = combine(seed, *c.archived);
    seed = combine(seed, c.sortOrder.has_value());
    if (c.sortOrder)
        seed = combine(seed, *c.sortOrder);
    return seed;
}
