#include "window/Conversation.h"

#include <QJsonValue>

namespace {

// Absent and null both read as "not given"; a value of another type fails the whole record.
template<typename T, typename Read>
bool readOptional(const QJsonObject& object, const char* key, std::optional<T>& out, bool (QJsonValue::*isType)() const,
                  Read read)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!(value.*isType)())
        return false;
    out = read(value);
    return true;
}

} // namespace

std::optional<Conversation> Conversation::fromJson(const QJsonObject& object)
{
    const QJsonValue threadID = object.value(QLatin1String("thread_id"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue createdAt = object.value(QLatin1String("created_at"));
    if (!threadID.isString() || !title.isString() || !createdAt.isString())
        return std::nullopt;

    Conversation c;
    c.threadID = threadID.toString();
    c.title = title.toString();
    c.createdAt = createdAt.toString();
    const bool ok =
        readOptional(object, "folder_id", c.folderID, &QJsonValue::isString,
                     [](const QJsonValue& v) { return v.toString(); })
        && readOptional(object, "pinned", c.pinned, &QJsonValue::isBool, [](const QJsonValue& v) { return v.toBool(); })
        && readOptional(object, "archived", c.archived, &QJsonValue::isBool,
                        [](const QJsonValue& v) { return v.toBool(); })
        && readOptional(object, "sort_order", c.sortOrder, &QJsonValue::isDouble,
                        [](const QJsonValue& v) { return v.toInteger(); });
    if (!ok)
        return std::nullopt;
    // A fractional sort order is not an integer.
    if (c.sortOrder && double(*c.sortOrder) != object.value(QLatin1String("sort_order")).toDouble())
        return std::nullopt;
    return c;
}

QJsonObject Conversation::toJson() const
{
    QJsonObject object{{"thread_id", threadID}, {"title", title}, {"created_at", createdAt}};
    if (folderID)
        object.insert("folder_id", *folderID);
    if (pinned)
        object.insert("pinned", *pinned);
    if (archived)
        object.insert("archived", *archived);
    if (sortOrder)
        object.insert("sort_order", *sortOrder);
    return object;
}
