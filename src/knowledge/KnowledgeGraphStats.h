#pragma once

#include <QJsonObject>

// Link counts of one folder's graph, read leniently from the graph statistics reply.
struct KnowledgeGraphStats
{
    qint64 active = 0;
    qint64 suggested = 0;
    qint64 rejected = 0;
    qint64 embeddedChunks = 0;  // "embedded_chunks"
    qint64 sequenceActive = 0;  // "sequence_active"
    qint64 conceptActive = 0;   // "concept_active"
    bool capHit = false;        // "cap_hit": a boolean, or a number (non-zero is true)
    qint64 pairCap = 0;         // "pair_cap"

    // Never fails: numbers of another kind count as 0.
    static KnowledgeGraphStats fromJson(const QJsonObject& object);
};
