#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>

// One search that found nothing, from the gaps reply.
struct KnowledgeGapRow
{
    QString id;
    QString query;
    QString corpus; // the folder slug the question was asked in; may be empty
    QString ts;     // as sent

    bool operator==(const KnowledgeGapRow&) const = default;
};

size_t qHash(const KnowledgeGapRow& row, size_t seed = 0);

// One object of the reply's "gaps": "id" and "query" must be non-empty texts; nothing is trimmed.
std::optional<KnowledgeGapRow> knowledgeGapRowFromJSON(const QJsonObject& object);

// How well questions on one topic were answered, from the same reply; identified by its topic.
struct KnowledgeTopicConfidenceRow
{
    QString id; // the topic
    QString topic;
    double confidence = 0.5;
    qint64 answerCount = 0;
    QString lastAnswered;

    bool operator==(const KnowledgeTopicConfidenceRow&) const = default;
};

size_t qHash(const KnowledgeTopicConfidenceRow& row, size_t seed = 0);

// One object of the reply's "topic_confidence": "topic" must be a non-empty text; numbers of
// another kind take their defaults (confidence 0.5, count 0).
std::optional<KnowledgeTopicConfidenceRow> knowledgeTopicConfidenceRowFromJSON(const QJsonObject& object);
