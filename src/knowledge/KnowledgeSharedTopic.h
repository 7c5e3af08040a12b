#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// One folder that carries a shared topic. It has no id of its own.
struct KnowledgeTopicCorpus
{
    std::optional<QString> slug;
    std::optional<QString> label;

    static std::optional<KnowledgeTopicCorpus> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeTopicCorpus&) const = default;
};

size_t qHash(const KnowledgeTopicCorpus& corpus, size_t seed = 0);

// A topic and the folders that carry it; identified by its topic text.
struct KnowledgeSharedTopic
{
    QString topic; // required
    std::optional<QList<KnowledgeTopicCorpus>> corpora;

    const QString& id() const { return topic; }

    static std::optional<KnowledgeSharedTopic> fromJson(const QJsonObject& object);

    bool operator==(const KnowledgeSharedTopic&) const = default;
};

size_t qHash(const KnowledgeSharedTopic& topic, size_t seed = 0);
