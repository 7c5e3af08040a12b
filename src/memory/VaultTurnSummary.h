#pragma once

#include "chat/engine/VaultInjectedNote.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Which vault notes were injected into one reply's prompt ("vault_turn_summary", schema 1; a
// newer schema keeps only the envelope and says to upgrade).
struct VaultTurnSummary
{
    qint64 schemaVersion = 1;
    QString turnID;
    QString phase;
    std::optional<QString> skippedReason;
    QJsonObject injection;
    QList<QJsonObject> sources;
    QString influenceHeadline;
    bool truncated = false;
    bool decodeIncomplete = false;
    std::optional<QString> decodeHint;

    bool operator==(const VaultTurnSummary&) const = default;

    // Nothing unless "type" is exactly "vault_turn_summary".
    static std::optional<VaultTurnSummary> parse(const QJsonObject& event);

    QList<QJsonObject> injectionHits() const;
    // Every hit that names a note, in hit order, duplicates kept.
    QList<VaultInjectedNote> parseInjectedNotes() const;

    struct DeepLinkTarget
    {
        std::optional<QString> noteID;
        std::optional<QString> projectID;
        bool operator==(const DeepLinkTarget&) const = default;
    };
    // The first injected note, for the inspector's link.
    DeepLinkTarget deepLinkTarget() const;
    bool hasNonTrivialInfluence() const;
};
