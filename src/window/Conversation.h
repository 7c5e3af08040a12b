#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One entry of the backend's conversation list.
struct Conversation
{
    QString threadID;   // "thread_id"
    QString title;
    QString createdAt;  // "created_at"
    std::optional<QString> folderID; // "folder_id"
    std::optional<bool> pinned;
    std::optional<bool> archived;
    std::optional<qint64> sortOrder; // "sort_order"

    // Nothing when a required key is missing or any key holds the wrong type.
    static std::optional<Conversation> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const Conversation&) const = default;
};
