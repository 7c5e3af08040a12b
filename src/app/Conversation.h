#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One entry of the backend's conversation list: a chat thread and its filing state. Its
// identity is the thread id; equality covers every field, so a renamed or refiled
// conversation keeps its row but compares as changed.
struct Conversation
{
    enum class CodingKeys { threadID, title, createdAt, folderID, pinned, archived, sortOrder };
    // The JSON key of a field, and the field of a JSON key (nothing for any other text).
    static QString key(CodingKeys codingKey);
    static std::optional<CodingKeys> codingKey(QStringView text);

    QString threadID;  // "thread_id"
    QString title;
    QString createdAt; // "created_at", verbatim as the backend wrote it
    // The filing fields: absent says nothing (absent is neither false nor empty).
    std::optional<QString> folderID; // "folder_id"
    std::optional<bool> pinned;
    std::optional<bool> archived;
    std::optional<qint64> sortOrder; // "sort_order"

    const QString& id() const { return threadID; }

    // Nothing when a required key is missing or null, or any key holds the wrong type.
    static std::optional<Conversation> fromJson(const QJsonObject& object);
    // All or nothing: one failing element fails the array.
    static std::optional<QList<Conversation>> listFromJson(const QJsonArray& array);
    // Absent filing fields write no key.
    QJsonObject toJson() const;

    bool operator==(const Conversation&) const = default;
};

size_t qHash(const Conversation& conversation, size_t seed = 0);
