#pragma once

#include "memory/MemoryAtlasItem.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What influenced one reply through the agent's memory, as the "memory_turn_summary" event
// reports it (schemas 1 and 2; a newer schema keeps only the envelope and says to upgrade).
struct MemoryTurnSummary
{
    qint64 schemaVersion = 1;
    QString turnID;
    QString phase;
    std::optional<QString> skippedReason;
    QStringList coverageNotes;
    QJsonObject preloaded;
    QList<QJsonObject> retrieval;
    QList<QJsonObject> writes;
    QJsonObject policiesEcho;
    QList<QJsonObject> memoryPathReads;
    bool truncated = false;
    QList<QJsonObject> sources;
    QString influenceHeadline;
    bool defaultsPolicyOnly = true;
    bool decodeIncomplete = false;
    std::optional<QString> decodeHint;

    bool operator==(const MemoryTurnSummary&) const = default;

    static MemoryTurnSummary parse(const QJsonObject& event);
    static QList<QJsonObject> legacySources(const QJsonObject& preloaded, const QList<QJsonObject>& retrieval,
                                            const QList<QJsonObject>& writes, const QList<QJsonObject>& memoryPathReads);
    static QString legacyHeadline(const QJsonObject& preloaded, const QList<QJsonObject>& retrieval,
                                  const QList<QJsonObject>& writes);

    // The memory files the turn referenced, once each, first mention first.
    QStringList referencedMemoryPaths() const;
    bool hasNonTrivialInfluence() const;
    QSet<QString> sourceKinds() const;
};

// The change chip of a memory summary against the thread's previous one.
struct MemoryTurnDelta
{
    QString chipText;
    bool isSameAsPrevious = false;

    bool operator==(const MemoryTurnDelta&) const = default;

    static MemoryTurnDelta between(const std::optional<MemoryTurnSummary>& previous, const MemoryTurnSummary& current);
};

// The normalised "schema_version": 1 when missing or below 2.
qint64 influenceSchemaVersion(const QJsonObject& event);
