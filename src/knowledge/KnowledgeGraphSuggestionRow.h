#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>

// One pending link suggestion seen from the focused node. Equality and hashing cover every
// field.
struct KnowledgeGraphSuggestionRow
{
    QString id;
    QString srcLabel;
    QString dstLabel;
    std::optional<double> confidence;
    QString otherNodeId; // the node at the other end of the suggested link

    bool operator==(const KnowledgeGraphSuggestionRow&) const = default;
};

size_t qHash(const KnowledgeGraphSuggestionRow& row, size_t seed = 0);

// One object of the reply's "suggestions"; never fails. Without an "id" text the row gets a
// fresh random UUID, a different one on every read.
KnowledgeGraphSuggestionRow knowledgeGraphSuggestionRowFromJSON(const QJsonObject& object, const QString& focusNodeId);
