#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstddef>

// Whether a folder's search index and related links agree with its studied notes.
struct KnowledgeStoreConsistency
{
    bool consistent = true;
    QStringList driftReasons;        // as the backend sent them, in its order
    QString recommendedAction = QStringLiteral("none"); // "none", "wait", "rebuild_graph", "reindex_search", …

    // {consistent, no reasons, "none"}: what an unselected folder shows.
    static const KnowledgeStoreConsistency& healthy();

    bool operator==(const KnowledgeStoreConsistency&) const = default;
};

size_t qHash(const KnowledgeStoreConsistency& consistency, size_t seed = 0);

// Absent or null → healthy; any other non-object → {false, no reasons, "wait"}; an object is read
// leniently and never fails.
KnowledgeStoreConsistency parseKnowledgeStoreConsistency(const QJsonValue& value);
