#include "window/ConversationBranch.h"

#include "platform/JsonMembers.h"


#include <QJsonValue>

QString ConversationBranch::key(CodingKeys codingKey)
{
    switch (codingKey) {
    case CodingKeys::threadID: return QStringLiteral("thread_id");
    case CodingKeys::title: return QStringLiteral("title");
    case CodingKeys::createdAt: return QStringLiteral("created_at");
    case CodingKeys::branchAtMessageIndex: return QStringLiteral("branch_at_message_index");
    }
    return {};
}

std::optional<ConversationBranch::CodingKeys> ConversationBranch::codingKey(QStringView text)
{
    for (CodingKeys k : {CodingKeys::threadID, CodingKeys::title, CodingKeys::createdAt,
                         CodingKeys::branchAtMessageIndex}) {
        if (text == key(k))
            return k;
    }
    return std::nullopt;
}

std::optional<ConversationBranch> ConversationBranch::fromJson(const QJsonObject& object)
{
    const std::optional<QString> threadID = requiredStringMember(object, key(CodingKeys::threadID));
    const std::optional<QString> title = requiredStringMember(object, key(CodingKeys::title));
    const std::optional<QString> createdAt = requiredStringMember(object, key(CodingKeys::createdAt));
    const std::optional<qint64> index = requiredInt64Member(object, key(CodingKeys::branchAtMessageIndex));
    if (!threadID || !title || !createdAt || !index)
        return std::nullopt;
    return ConversationBranch{*threadID, *title, *createdAt, *index};
}

std::optional<QList<ConversationBranch>> ConversationBranch::listFromJson(const QJsonArray& array)
{
    QList<ConversationBranch> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<ConversationBranch> branch = fromJson(element.toObject());
        if (!branch)
            return std::nullopt;
        out.append(std::move(*branch));
    }
    return out;
}
