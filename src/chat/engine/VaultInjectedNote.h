#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <optional>

// A vault note that was injected into a chat turn.
struct VaultInjectedNote
{
    QString noteID;
    QString projectID;
    QString title;

    bool operator==(const VaultInjectedNote&) const = default;

    // One injection hit ("note_id", "title", "project_id"), trimmed; nothing without a note id.
    // An empty title falls back to the note id.
    static std::optional<VaultInjectedNote> fromHit(const QJsonObject& hit);
};

size_t qHash(const VaultInjectedNote& note, size_t seed = 0);
