#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One branch thread made from a message of a root conversation. A plain value without
// identity or equality of its own.
struct ConversationBranch
{
    enum class CodingKeys { threadID, title, createdAt, branchAtMessageIndex };
    static QString key(CodingKeys codingKey);
    static std::optional<CodingKeys> codingKey(QStringView text);

    QString threadID;  // "thread_id"
    QString title;
    QString createdAt; // "created_at", verbatim
    // Index in the parent's message list of the message the branch was made from.
    qint64 branchAtMessageIndex = 0; // "branch_at_message_index"

    // All four keys are required.
    static std::optional<ConversationBranch> fromJson(const QJsonObject& object);
    // All or nothing: one failing element fails the array.
    static std::optional<QList<ConversationBranch>> listFromJson(const QJsonArray& array);
};
