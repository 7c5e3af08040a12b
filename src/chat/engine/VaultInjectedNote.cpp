#include "chat/engine/VaultInjectedNote.h"

#include "platform/HashCombiner.h"

#include <QJsonValue>

namespace {

QString vaultHitTrimmedText(const QJsonObject& hit, const QString& key)
{
    const QJsonValue value = hit.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

std::optional<VaultInjectedNote> VaultInjectedNote::fromHit(const QJsonObject& hit)
{
    const QString noteID = vaultHitTrimmedText(hit, QStringLiteral("note_id"));
    if (noteID.isEmpty())
        return std::nullopt;
    const QString title = vaultHitTrimmedText(hit, QStringLiteral("title"));
    return VaultInjectedNote{noteID, vaultHitTrimmedText(hit, QStringLiteral("project_id")),
                             title.isEmpty() ? noteID : title};
}

size_t qHash(const VaultInjectedNote& note, size_t seed)
{
    return HashCombiner(seed).add(note.noteID).add(note.projectID).add(note.title).value();
}
