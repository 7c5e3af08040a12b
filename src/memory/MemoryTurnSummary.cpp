#include "memory/MemoryTurnSummary.h"

#include "memory/LenientJSON.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

constexpr qint64 kMemorySummaryNewestSchema = 2;

// A path as the atlas names it: trimmed, "/" separators, no "/" at either end; empty when that
// leaves nothing or the atlas has no tag for it.
QString memorySummaryNormalizedPath(const QString& candidate)
{
    QString path = candidate.trimmed();
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || !memoryAtlasTagForPath(path))
        return {};
    return path;
}

} // namespace

qint64 influenceSchemaVersion(const QJsonObject& event)
{
    const std::optional<qint64> version = lenientInt(event.value(QStringLiteral("schema_version")));
    if (!version || *version < 2)
        return 1;
    return *version;
}

MemoryTurnSummary MemoryTurnSummary::parse(const QJsonObject& event)
{
    MemoryTurnSummary summary;
    summary.schemaVersion = influenceSchemaVersion(event);
    summary.turnID = lenientPlainText(event.value(QStringLiteral("turn_id")));
    summary.phase = lenientPlainText(event.value(QStringLiteral("phase")));
    summary.skippedReason = lenientString(event.value(QStringLiteral("skipped_reason")));
    summary.truncated = lenientBool(event.value(QStringLiteral("truncated")));
    if (summary.schemaVersion > kMemorySummaryNewestSchema) {
        summary.decodeIncomplete = true;
        summary.decodeHint = QStringLiteral("Upgrade the app for full Memory Inspector payloads (schema ")
                             + QString::number(summary.schemaVersion) + QStringLiteral(").");
        return summary;
    }
    summary.coverageNotes = lenientTextList(event.value(QStringLiteral("coverage_notes")));
    summary.preloaded = lenientObject(event.value(QStringLiteral("preloaded")));
    summary.retrieval = lenientObjects(event.value(QStringLiteral("retrieval")));
    summary.writes = lenientObjects(event.value(QStringLiteral("writes")));
    summary.policiesEcho = lenientObject(event.value(QStringLiteral("policies_echo")));
    summary.memoryPathReads = lenientObjects(event.value(QStringLiteral("memory_path_reads")));
    if (summary.schemaVersion == 2) {
        summary.sources = lenientObjects(event.value(QStringLiteral("sources")));
        summary.influenceHeadline = lenientPlainText(event.value(QStringLiteral("influence_headline")));
        summary.defaultsPolicyOnly = lenientBool(event.value(QStringLiteral("defaults_policy_only")));
    } else {
        summary.sources = legacySources(summary.preloaded, summary.retrieval, summary.writes, summary.memoryPathReads);
        summary.influenceHeadline = legacyHeadline(summary.preloaded, summary.retrieval, summary.writes);
        summary.defaultsPolicyOnly = true;
    }
    return summary;
}

QList<QJsonObject> MemoryTurnSummary::legacySources(const QJsonObject& preloaded, const QList<QJsonObject>& retrieval,
                                                    const QList<QJsonObject>& writes,
                                                    const QList<QJsonObject>& memoryPathReads)
{
    QList<QJsonObject> sources;
    const qint64 hubChars = lenientInt(preloaded.value(QStringLiteral("hub_chars"))).value_or(0);
    if (hubChars > 0) {
        sources.append({{QStringLiteral("kind"), QStringLiteral("active_memory")},
                        {QStringLiteral("label"), QStringLiteral("Active Memory (MEMORY.md hub)")},
                        {QStringLiteral("chars"), hubChars}});
    }
    for (const QJsonObject& entry : retrieval) {
        const QJsonValue tool = entry.value(QStringLiteral("tool_name"));
        sources.append({{QStringLiteral("kind"), QStringLiteral("tool_search")},
                        {QStringLiteral("label"), tool.isString() ? tool.toString() : QStringLiteral("search")},
                        {QStringLiteral("chars"), 0},
                        {QStringLiteral("meta"), entry}});
    }
    for (const QJsonObject& entry : writes) {
        const QJsonValue tool = entry.value(QStringLiteral("tool_name"));
        const QString label = (tool.isString() ? tool.toString() : QStringLiteral("write")) + QStringLiteral(" \u2192 ")
                              + lenientPlainText(entry.value(QStringLiteral("path")));
        sources.append({{QStringLiteral("kind"), QStringLiteral("tool_write")},
                        {QStringLiteral("label"), label},
                        {QStringLiteral("chars"), lenientInt(entry.value(QStringLiteral("delta_chars"))).value_or(0)},
                        {QStringLiteral("meta"), entry}});
    }
    for (const QJsonObject& entry : memoryPathReads) {
        const QJsonValue path = entry.value(QStringLiteral("path"));
        sources.append({{QStringLiteral("kind"), QStringLiteral("path_read")},
                        {QStringLiteral("label"), path.isString() ? path.toString() : QStringLiteral("?")},
                        {QStringLiteral("chars"), lenientInt(entry.value(QStringLiteral("bytes_read"))).value_or(0)},
                        {QStringLiteral("meta"), entry}});
    }
    return sources;
}

QString MemoryTurnSummary::legacyHeadline(const QJsonObject& preloaded, const QList<QJsonObject>& retrieval,
                                          const QList<QJsonObject>& writes)
{
    QStringList pieces;
    if (lenientInt(preloaded.value(QStringLiteral("hub_chars"))).value_or(0) > 0)
        pieces.append(QStringLiteral("Active Memory hub"));
    if (!retrieval.isEmpty())
        pieces.append(QString::number(retrieval.size()) + QStringLiteral(" search tool call(s)"));
    if (!writes.isEmpty())
        pieces.append(QString::number(writes.size()) + QStringLiteral(" write(s)"));
    if (pieces.isEmpty())
        return QStringLiteral("No memory influence recorded this turn.");
    return pieces.join(QStringLiteral(", ")) + u'.';
}

QStringList MemoryTurnSummary::referencedMemoryPaths() const
{
    QStringList paths;
    QSet<QString> seen;
    const auto take = [&](const QJsonValue& candidate) {
        if (!candidate.isString() || candidate.toString().isEmpty())
            return;
        const QString path = memorySummaryNormalizedPath(candidate.toString());
        if (path.isEmpty() || seen.contains(path))
            return;
        seen.insert(path);
        paths.append(path);
    };
    for (const QJsonObject& source : sources) {
        const QJsonValue kindValue = source.value(QStringLiteral("kind"));
        if (!kindValue.isString())
            continue;
        const QString kind = kindValue.toString();
        const QJsonObject meta = lenientObject(source.value(QStringLiteral("meta")));
        if (kind == QLatin1String("active_memory")) {
            const qsizetype before = paths.size();
            bool anyShardText = false;
            for (const QJsonObject& shard : strictObjectArray(meta.value(QStringLiteral("shards"))).value_or(QList<QJsonObject>())) {
                if (shard.value(QStringLiteral("path_rel")).isString()) {
                    anyShardText = true;
                    take(shard.value(QStringLiteral("path_rel")));
                }
            }
            if (!anyShardText && paths.size() == before)
                take(QJsonValue(QStringLiteral("MEMORY.md")));
        } else if (kind == QLatin1String("memory_prefetch")) {
            for (const QJsonObject& file : strictObjectArray(meta.value(QStringLiteral("files"))).value_or(QList<QJsonObject>()))
                take(file.value(QStringLiteral("path")));
        } else if (kind == QLatin1String("tool_search")) {
            for (const QString& path : strictTextArray(meta.value(QStringLiteral("paths"))).value_or(QStringList()))
                take(QJsonValue(path));
        } else if (kind == QLatin1String("tool_write") || kind == QLatin1String("path_read")) {
            if (meta.value(QStringLiteral("path")).isString())
                take(meta.value(QStringLiteral("path")));
            else
                take(source.value(QStringLiteral("label")));
        }
    }
    for (const QJsonObject& read : memoryPathReads)
        take(read.value(QStringLiteral("path")));
    for (const QJsonObject& search : retrieval) {
        for (const QString& path : strictTextArray(search.value(QStringLiteral("paths"))).value_or(QStringList()))
            take(QJsonValue(path));
    }
    for (const QJsonObject& write : writes)
        take(write.value(QStringLiteral("path")));
    return paths;
}

QSet<QString> MemoryTurnSummary::sourceKinds() const
{
    QSet<QString> kinds;
    for (const QJsonObject& source : sources) {
        const QJsonValue kind = source.value(QStringLiteral("kind"));
        if (kind.isString())
            kinds.insert(kind.toString());
    }
    return kinds;
}

bool MemoryTurnSummary::hasNonTrivialInfluence() const
{
    if (skippedReason && !skippedReason->isEmpty())
        return false;
    const QSet<QString> kinds = sourceKinds();
    for (const char* kind : {"memory_prefetch", "session_recall", "tool_search", "tool_write", "path_read"}) {
        if (kinds.contains(QLatin1String(kind)))
            return true;
    }
    if (kinds.size() >= 2)
        return true;
    const std::optional<QList<QJsonObject>> shards = strictObjectArray(preloaded.value(QStringLiteral("shards")));
    if (shards && !shards->isEmpty())
        return true;
    if (lenientBool(preloaded.value(QStringLiteral("prewarm_hit"))))
        return true;
    if (!defaultsPolicyOnly)
        return true;
    if (influenceHeadline.isEmpty())
        return false;
    const QString folded = QLocale().toLower(influenceHeadline);
    if (folded.contains(QLatin1String("no memory influence")) || folded.contains(QLatin1String("no memory tools")))
        return false;
    return true;
}

MemoryTurnDelta MemoryTurnDelta::between(const std::optional<MemoryTurnSummary>& previous, const MemoryTurnSummary& current)
{
    if (!previous)
        return {};
    const QSet<QString> before = previous->sourceKinds();
    const QSet<QString> now = current.sourceKinds();
    if (previous->influenceHeadline == current.influenceHeadline && before == now)
        return {QCoreApplication::translate("MemoryInspector", "Same as last turn", "Memory inspector delta chip"), true};
    QStringList labels;
    const std::pair<const char*, const char*> named[] = {{"memory_prefetch", "prefetch"},
                                                         {"session_recall", "session recall"},
                                                         {"tool_search", "search"},
                                                         {"tool_write", "write"},
                                                         {"path_read", "path read"}};
    for (const auto& [kind, label] : named) {
        if (now.contains(QLatin1String(kind)) && !before.contains(QLatin1String(kind)))
            labels.append(u'+' + QCoreApplication::translate("MemoryInspector", label, "Delta label"));
    }
    if (labels.isEmpty())
        return {QCoreApplication::translate("MemoryInspector", "Changed", "Memory inspector delta chip generic"), false};
    return {labels.join(QStringLiteral(", ")), false};
}
