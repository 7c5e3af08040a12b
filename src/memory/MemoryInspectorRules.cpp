#include "memory/MemoryInspectorRules.h"

#include "memory/LenientJSON.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

QString memoryInspectorTr(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("MemoryInspector", text, comment);
}

bool isLibrarySourceName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String("synthesis");
}

} // namespace

namespace MemoryInspectorRules {

QStringList sourcePaths(const QJsonObject& source)
{
    const QString kind = lenientPlainText(source.value(QStringLiteral("kind")));
    const QJsonObject meta = lenientObject(source.value(QStringLiteral("meta")));
    QStringList paths;
    if (kind == QLatin1String("active_memory")) {
        for (const QJsonObject& shard : lenientObjects(meta.value(QStringLiteral("shards")))) {
            const QJsonValue path = shard.value(QStringLiteral("path_rel"));
            if (path.isString())
                paths.append(path.toString());
        }
        if (paths.isEmpty())
            paths.append(QStringLiteral("MEMORY.md"));
    } else if (kind == QLatin1String("memory_prefetch")) {
        for (const QJsonObject& file : lenientObjects(meta.value(QStringLiteral("files")))) {
            const QJsonValue path = file.value(QStringLiteral("path"));
            if (path.isString())
                paths.append(path.toString());
        }
    } else if (kind == QLatin1String("tool_search")) {
        paths = strictTextArray(meta.value(QStringLiteral("paths"))).value_or(QStringList());
    } else if (kind == QLatin1String("tool_write") || kind == QLatin1String("path_read")) {
        const QJsonValue path = meta.value(QStringLiteral("path"));
        const QJsonValue label = source.value(QStringLiteral("label"));
        if (path.isString())
            paths.append(path.toString());
        else if (label.isString() && label.toString().contains(QLatin1Char('/')))
            paths.append(label.toString());
    }
    return paths;
}

QString scoreText(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == double(qint64(number)) && qAbs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    if (value.isString())
        return value.toString();
    return {};
}

QStringList policyEchoRows(const QJsonObject& policiesEcho)
{
    //: Policy echo line
    const char* comment = "Policy echo line";
    QStringList rows;
    const QString tier = lenientPlainText(policiesEcho.value(QStringLiteral("search_sessions_tier")));
    if (!tier.isEmpty())
        rows.append(memoryInspectorTr("Recall tier — %1", comment).arg(tier));
    const QString reason = lenientPlainText(policiesEcho.value(QStringLiteral("search_sessions_tier_reason")));
    if (!reason.isEmpty())
        rows.append(memoryInspectorTr("Tier reason — %1", comment).arg(reason));
    const QString cap = scoreText(policiesEcho.value(QStringLiteral("search_sessions_max_cap")));
    if (!cap.isEmpty())
        rows.append(memoryInspectorTr("Recall cap — %1 sessions", comment).arg(cap));
    const QJsonValue preflight = policiesEcho.value(QStringLiteral("recall_preflight_status"));
    if (preflight.isString())
        rows.append(memoryInspectorTr("Recall preflight — %1", comment).arg(preflight.toString()));
    if (lenientBool(policiesEcho.value(QStringLiteral("explicit_recall_intent"))))
        rows.append(memoryInspectorTr("Explicit recall intent — yes", comment));
    return rows;
}

QString sourceTitle(const QJsonObject& source)
{
    const QJsonValue label = source.value(QStringLiteral("label"));
    if (label.isString())
        return label.toString();
    const QJsonValue kind = source.value(QStringLiteral("kind"));
    return kind.isString() ? kind.toString() : QStringLiteral("?");
}

QString sourceSizeText(const QJsonObject& source)
{
    const qint64 chars = lenientInt(source.value(QStringLiteral("chars"))).value_or(0);
    if (chars < 1)
        return {};
    return memoryInspectorTr("%1 chars").arg(chars);
}

bool hasKnowledgeDetail(const KnowledgeTurnSummary& summary)
{
    if (summary.skippedReason && !summary.skippedReason->isEmpty())
        return true;
    return summary.hasNonTrivialInfluence() || lenientBool(summary.catalog.value(QStringLiteral("present")));
}

QString toolCallLibraryQuery(const std::optional<QJsonObject>& firstHit, const QString& queryPreview)
{
    if (firstHit) {
        const QJsonValue source = firstHit->value(QStringLiteral("source_name"));
        if (source.isString() && isLibrarySourceName(source.toString()))
            return source.toString();
    }
    if (!queryPreview.isEmpty())
        return queryPreview;
    if (firstHit) {
        const QJsonValue label = firstHit->value(QStringLiteral("corpus_label"));
        if (label.isString())
            return label.toString();
    }
    return {};
}

KnowledgeHitRow knowledgeHitRow(const QJsonObject& hit)
{
    QString corpus;
    const QJsonValue label = hit.value(QStringLiteral("corpus_label"));
    const QJsonValue slug = hit.value(QStringLiteral("corpus_slug"));
    if (label.isString())
        corpus = label.toString();
    else if (slug.isString())
        corpus = slug.toString();
    else
        corpus = QStringLiteral("?");
    KnowledgeHitRow row;
    row.slug = lenientPlainText(slug);
    row.snippet = lenientPlainText(hit.value(QStringLiteral("snippet")));
    const QString source = lenientPlainText(hit.value(QStringLiteral("source_name")));
    if (isLibrarySourceName(source)) {
        row.title = corpus + QStringLiteral(" › ") + source;
        row.query = source;
    } else {
        row.title = corpus;
        row.query = corpus;
    }
    return row;
}

KnowledgeToolCallRow knowledgeToolCallRow(const QJsonObject& toolCall)
{
    KnowledgeToolCallRow row;
    const QJsonValue tool = toolCall.value(QStringLiteral("tool"));
    row.tool = tool.isString() ? tool.toString() : QStringLiteral("tool");
    row.queryPreview = lenientPlainText(toolCall.value(QStringLiteral("query_preview")));
    row.detail = lenientPlainText(toolCall.value(QStringLiteral("outcome")));
    const qint64 hitCount = lenientInt(toolCall.value(QStringLiteral("hit_count"))).value_or(0);
    const qint64 bytesRead = lenientInt(toolCall.value(QStringLiteral("bytes_read"))).value_or(0);
    if (hitCount > 0)
        row.detail += QStringLiteral(" · ") + QString::number(hitCount) + QStringLiteral(" hit(s)");
    if (bytesRead > 0)
        row.detail += QStringLiteral(" · ") + QString::number(bytesRead) + QStringLiteral(" bytes");
    const QList<QJsonObject> hits = lenientObjects(toolCall.value(QStringLiteral("hits")));
    std::optional<QJsonObject> firstHit;
    if (!hits.isEmpty()) {
        firstHit = hits.first();
        row.slug = lenientPlainText(firstHit->value(QStringLiteral("corpus_slug")));
        row.snippet = lenientPlainText(firstHit->value(QStringLiteral("snippet")));
    }
    row.query = toolCallLibraryQuery(firstHit, row.queryPreview);
    return row;
}

std::optional<QString> catalogLine(const QJsonObject& catalog)
{
    if (!lenientBool(catalog.value(QStringLiteral("present"))))
        return std::nullopt;
    const qint64 count = lenientInt(catalog.value(QStringLiteral("corpus_count"))).value_or(0);
    //: KB catalog line
    return memoryInspectorTr("Catalog: %1 corpora (names only)", "KB catalog line").arg(count);
}

} // namespace MemoryInspectorRules
