#include "memory/VaultTurnSummary.h"

#include "memory/LenientJSON.h"
#include "memory/MemoryTurnSummary.h"

#include <QJsonValue>
#include <QLocale>

std::optional<VaultTurnSummary> VaultTurnSummary::parse(const QJsonObject& event)
{
    if (event.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("vault_turn_summary")))
        return std::nullopt;
    VaultTurnSummary summary;
    summary.schemaVersion = influenceSchemaVersion(event);
    summary.turnID = lenientPlainText(event.value(QStringLiteral("turn_id")));
    summary.phase = lenientPlainText(event.value(QStringLiteral("phase")));
    summary.skippedReason = lenientString(event.value(QStringLiteral("skipped_reason")));
    summary.truncated = lenientBool(event.value(QStringLiteral("truncated")));
    if (summary.schemaVersion != 1) {
        summary.decodeIncomplete = true;
        summary.decodeHint = QStringLiteral("Upgrade the app for full Vault influence payloads (schema ")
                             + QString::number(summary.schemaVersion) + QStringLiteral(").");
        return summary;
    }
    summary.injection = lenientObject(event.value(QStringLiteral("injection")));
    summary.sources = lenientObjects(event.value(QStringLiteral("sources")));
    summary.influenceHeadline = lenientPlainText(event.value(QStringLiteral("influence_headline")));
    return summary;
}

QList<QJsonObject> VaultTurnSummary::injectionHits() const
{
    return lenientObjects(injection.value(QStringLiteral("hits")));
}

QList<VaultInjectedNote> VaultTurnSummary::parseInjectedNotes() const
{
    QList<VaultInjectedNote> notes;
    for (const QJsonObject& hit : injectionHits()) {
        if (const std::optional<VaultInjectedNote> note = VaultInjectedNote::fromHit(hit))
            notes.append(*note);
    }
    return notes;
}

VaultTurnSummary::DeepLinkTarget VaultTurnSummary::deepLinkTarget() const
{
    const QList<VaultInjectedNote> notes = parseInjectedNotes();
    if (notes.isEmpty())
        return {};
    DeepLinkTarget target;
    target.noteID = notes.first().noteID;
    if (!notes.first().projectID.isEmpty())
        target.projectID = notes.first().projectID;
    return target;
}

bool VaultTurnSummary::hasNonTrivialInfluence() const
{
    if (skippedReason && !skippedReason->isEmpty())
        return false;
    if (!injectionHits().isEmpty())
        return true;
    if (lenientInt(injection.value(QStringLiteral("chars_injected"))).value_or(0) > 0)
        return true;
    return QLocale().toLower(influenceHeadline).contains(QLatin1String("drew on"));
}
