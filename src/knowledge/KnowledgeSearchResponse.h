#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One search hit as sent (also a related document of the connections reply).
struct KnowledgeSearchHitDTO
{
    std::optional<QString> id;
    std::optional<QString> corpusSlug;  // "corpus_slug"
    std::optional<QString> corpusLabel; // "corpus_label"
    std::optional<QString> sourceSlug;  // "source_slug"
    std::optional<QString> sourceName;  // "source_name"
    std::optional<QString> snippet;
    std::optional<QString> via;
    std::optional<qint64> page;

    static std::optional<KnowledgeSearchHitDTO> fromJson(const QJsonObject& object);
};

// The decoded reply of the knowledge search; one malformed hit fails it whole.
struct KnowledgeSearchResponse
{
    std::optional<QList<KnowledgeSearchHitDTO>> hits;

    static std::optional<KnowledgeSearchResponse> fromJson(const QJsonObject& object);
    static std::optional<KnowledgeSearchResponse> fromBody(const QByteArray& body);
};

// The reply that opens a folder's conversation for asking.
struct KnowledgeConversationResponse
{
    QString threadId;             // "thread_id", required
    std::optional<bool> created;

    static std::optional<KnowledgeConversationResponse> fromJson(const QJsonObject& object);
    static std::optional<KnowledgeConversationResponse> fromBody(const QByteArray& body);
};
