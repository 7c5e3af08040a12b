#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>

// One neighbour of the focused graph node. Equality and hashing cover every field.
struct KnowledgeGraphNeighborRow
{
    QString id; // the neighbour id
    QString title;
    QString linkKind;
    QString status = QStringLiteral("active");
    std::optional<double> confidence;
    QString neighborId;

    bool operator==(const KnowledgeGraphNeighborRow&) const = default;
};

size_t qHash(const KnowledgeGraphNeighborRow& row, size_t seed = 0);

// One object of the reply's "neighbors"; never fails. Without a "neighbor_id" text the row gets
// a fresh random UUID, a different one on every read.
KnowledgeGraphNeighborRow knowledgeGraphNeighborRowFromJSON(const QJsonObject& object);

// The trimmed text, or, when it has more than `limit` characters (and limit >= 2), its first
// limit - 1 characters followed by "…".
QString clippedKnowledgeGraphLabel(const std::optional<QString>& text, qsizetype limit);
