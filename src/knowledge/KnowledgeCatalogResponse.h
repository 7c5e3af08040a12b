#pragma once

#include "knowledge/KnowledgeCatalogSource.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The decoded catalog of one folder (GET "knowledge/<slug>/catalog"). Read-only reply value.
struct KnowledgeCatalogResponse
{
    std::optional<QString> slug;
    std::optional<QString> label;
    std::optional<QString> sourcePath;   // "source_path"
    std::optional<QString> digestStatus; // "digest_status"
    std::optional<QStringList> topics;
    std::optional<QStringList> broadTopics; // "broad_topics"
    std::optional<QList<KnowledgeCatalogSource>> sources; // in the backend's (digest) order
    std::optional<qint64> sourceCount;       // "source_count"
    std::optional<qint64> failedSourceCount; // "failed_source_count"

    // Strict: one malformed member or entry fails the whole catalog.
    static std::optional<KnowledgeCatalogResponse> fromJson(const QJsonObject& object);
    // The reply body; nothing when it is not a JSON object or does not decode.
    static std::optional<KnowledgeCatalogResponse> fromBody(const QByteArray& body);
};
