#pragma once

#include "chat/engine/VaultInjectedNote.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

// A vault note an answer cites as [[Title]] or [[Title|text]].
struct VaultCitation
{
    // The note id and the lower-cased link target joined by "|".
    QString id;
    // The injected note's title as the backend gave it.
    QString title;
    QString noteID;
    QString projectID;

    bool operator==(const VaultCitation&) const = default;
};

size_t qHash(const VaultCitation& citation, size_t seed = 0) noexcept;

// The notes injected into the turn that the text links, in order of first appearance, at most
// `limit`; targets match titles exactly after trimming and lower-casing.
QList<VaultCitation> parseVaultCitations(const QString& text, const QList<VaultInjectedNote>& injectedNotes, int limit);
