#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What influenced one reply through the knowledge library ("knowledge_turn_summary", schema 1).
struct KnowledgeTurnSummary
{
    qint64 schemaVersion = 1;
    QString turnID;
    QString phase;
    std::optional<QString> skippedReason;
    QStringList coverageNotes;
    QJsonObject injection;
    QJsonObject catalog;
    QList<QJsonObject> toolCalls;
    QList<QJsonObject> sources;
    QString influenceHeadline;
    bool truncated = false;
    bool decodeIncomplete = false;
    std::optional<QString> decodeHint;

    bool operator==(const KnowledgeTurnSummary&) const = default;

    // Nothing unless "type" is exactly "knowledge_turn_summary".
    static std::optional<KnowledgeTurnSummary> parse(const QJsonObject& event);

    QString injectionPath() const;
    QList<QJsonObject> injectionHits() const;
    bool hasNonTrivialInfluence() const;
    QSet<QString> sourceKinds() const;

    struct LibraryLink
    {
        std::optional<QString> slug;
        std::optional<QString> query;
        bool operator==(const LibraryLink&) const = default;
    };
    // Where the inspector's link opens the knowledge library.
    LibraryLink libraryLink() const;
};

struct KnowledgeTurnDelta
{
    QString chipText;
    bool isSameAsPrevious = false;

    bool operator==(const KnowledgeTurnDelta&) const = default;

    static KnowledgeTurnDelta between(const std::optional<KnowledgeTurnSummary>& previous,
                                      const KnowledgeTurnSummary& current);
};
