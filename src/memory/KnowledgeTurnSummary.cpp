#include "memory/KnowledgeTurnSummary.h"

#include "memory/LenientJSON.h"
#include "memory/MemoryTurnSummary.h"

#include <QCoreApplication>

namespace {

// The link a hit gives: its trimmed corpus slug, with the source name (unless "synthesis") or
// else the corpus label as the query.
std::optional<KnowledgeTurnSummary::LibraryLink> knowledgeLinkOfHit(const QJsonObject& hit)
{
    const QString slug = lenientPlainText(hit.value(QStringLiteral("corpus_slug"))).trimmed();
    if (slug.isEmpty())
        return std::nullopt;
    KnowledgeTurnSummary::LibraryLink link;
    link.slug = slug;
    const QString source = lenientPlainText(hit.value(QStringLiteral("source_name")));
    const QString label = lenientPlainText(hit.value(QStringLiteral("corpus_label")));
    if (!source.isEmpty() && source != QLatin1String("synthesis"))
        link.query = source;
    else if (!label.isEmpty())
        link.query = label;
    return link;
}

} // namespace

std::optional<KnowledgeTurnSummary> KnowledgeTurnSummary::parse(const QJsonObject& event)
{
    if (event.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("knowledge_turn_summary")))
        return std::nullopt;
    KnowledgeTurnSummary summary;
    summary.schemaVersion = influenceSchemaVersion(event);
    summary.turnID = lenientPlainText(event.value(QStringLiteral("turn_id")));
    summary.phase = lenientPlainText(event.value(QStringLiteral("phase")));
    summary.skippedReason = lenientString(event.value(QStringLiteral("skipped_reason")));
    summary.truncated = lenientBool(event.value(QStringLiteral("truncated")));
    if (summary.schemaVersion != 1) {
        summary.decodeIncomplete = true;
        summary.decodeHint = QStringLiteral("Upgrade the app for full Knowledge Inspector payloads (schema ")
                             + QString::number(summary.schemaVersion) + QStringLiteral(").");
        return summary;
    }
    summary.coverageNotes = lenientTextList(event.value(QStringLiteral("coverage_notes")));
    summary.injection = lenientObject(event.value(QStringLiteral("injection")));
    summary.catalog = lenientObject(event.value(QStringLiteral("catalog")));
    summary.toolCalls = lenientObjects(event.value(QStringLiteral("tool_calls")));
    summary.sources = lenientObjects(event.value(QStringLiteral("sources")));
    summary.influenceHeadline = lenientPlainText(event.value(QStringLiteral("influence_headline")));
    return summary;
}

QString KnowledgeTurnSummary::injectionPath() const
{
    const QJsonValue path = injection.value(QStringLiteral("path"));
    return path.isString() ? path.toString() : QStringLiteral("absent");
}

QList<QJsonObject> KnowledgeTurnSummary::injectionHits() const
{
    return lenientObjects(injection.value(QStringLiteral("hits")));
}

bool KnowledgeTurnSummary::hasNonTrivialInfluence() const
{
    if (skippedReason && !skippedReason->isEmpty())
        return false;
    if (!injectionHits().isEmpty())
        return true;
    if (lenientInt(injection.value(QStringLiteral("chars_injected"))).value_or(0) > 0)
        return true;
    for (const QJsonObject& call : toolCalls) {
        const QString outcome = lenientPlainText(call.value(QStringLiteral("outcome")));
        if (outcome == QLatin1String("list_sources") || outcome == QLatin1String("miss"))
            continue;
        if (lenientInt(call.value(QStringLiteral("hit_count"))).value_or(0) > 0
            || lenientInt(call.value(QStringLiteral("bytes_read"))).value_or(0) > 0 || outcome == QLatin1String("hits")
            || outcome == QLatin1String("read"))
            return true;
    }
    return false;
}

QSet<QString> KnowledgeTurnSummary::sourceKinds() const
{
    QSet<QString> kinds;
    for (const QJsonObject& source : sources) {
        const QJsonValue kind = source.value(QStringLiteral("kind"));
        if (kind.isString())
            kinds.insert(kind.toString());
    }
    return kinds;
}

KnowledgeTurnSummary::LibraryLink KnowledgeTurnSummary::libraryLink() const
{
    for (const QJsonObject& hit : injectionHits()) {
        if (std::optional<LibraryLink> link = knowledgeLinkOfHit(hit))
            return *link;
    }
    for (const QJsonObject& call : toolCalls) {
        const QList<QJsonObject> hits = lenientObjects(call.value(QStringLiteral("hits")));
        if (!hits.isEmpty()) {
            if (std::optional<LibraryLink> link = knowledgeLinkOfHit(hits.first()))
                return *link;
        }
        const QString preview = lenientPlainText(call.value(QStringLiteral("query_preview"))).trimmed();
        if (!preview.isEmpty())
            return LibraryLink{std::nullopt, preview};
    }
    return {};
}

KnowledgeTurnDelta KnowledgeTurnDelta::between(const std::optional<KnowledgeTurnSummary>& previous,
                                               const KnowledgeTurnSummary& current)
{
    if (!previous)
        return {};
    if (previous->influenceHeadline == current.influenceHeadline && previous->sourceKinds() == current.sourceKinds())
        return {QCoreApplication::translate("MemoryInspector", "Same as last turn", "Knowledge inspector delta chip"), true};
    return {QCoreApplication::translate("MemoryInspector", "Updated", "Knowledge inspector delta chip generic"), false};
}
