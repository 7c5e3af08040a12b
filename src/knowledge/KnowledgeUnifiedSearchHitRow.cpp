#include "knowledge/KnowledgeUnifiedSearchHitRow.h"

#include "platform/HashCombiner.h"

namespace {

QString trimmedHitText(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

std::optional<KnowledgeSearchHitRow> KnowledgeUnifiedSearchHitRow::knowledgeHitRow() const
{
    if (sourceType != QLatin1String("knowledge"))
        return std::nullopt;
    KnowledgeSearchHitRow row;
    row.id = id;
    row.corpusSlug = corpusSlug;
    row.corpusLabel = corpusLabel.isEmpty() ? title : corpusLabel;
    row.sourceSlug = sourceSlug;
    row.sourceName = sourceName;
    row.snippet = snippet;
    row.via = QStringLiteral("search");
    row.page = page;
    return row;
}

QString KnowledgeUnifiedSearchHitRow::sourceTypeLabel() const
{
    if (sourceType == u"knowledge")
        return QStringLiteral("Knowledge");
    if (sourceType == u"memory")
        return QStringLiteral("Memory");
    if (sourceType == u"vault")
        return QStringLiteral("Vault");
    QString label = sourceType;
    bool wordStart = true;
    for (QChar& character : label) {
        character = wordStart ? character.toUpper() : character.toLower();
        wordStart = !character.isLetterOrNumber();
    }
    return label;
}

size_t qHash(const KnowledgeUnifiedSearchHitRow& row, size_t seed)
{
    return HashCombiner(seed)
        .add(row.id)
        .add(row.sourceType)
        .add(row.title)
        .add(row.subtitle)
        .add(row.snippet)
        .add(row.corpusSlug)
        .add(row.corpusLabel)
        .add(row.sourceSlug)
        .add(row.sourceName)
        .add(row.memoryPath)
        .add(row.vaultNoteId)
        .add(row.vaultProjectId)
        .add(row.page)
        .value();
}

std::optional<KnowledgeUnifiedSearchHitRow> convertSearchHit(const KnowledgeSearchHitDTO& hit)
{
    const QString id = trimmedHitText(hit.id);
    if (id.isEmpty())
        return std::nullopt;
    KnowledgeUnifiedSearchHitRow row;
    row.id = id;
    row.sourceType = QStringLiteral("knowledge");
    row.snippet = trimmedHitText(hit.snippet);
    row.corpusSlug = trimmedHitText(hit.corpusSlug);
    row.corpusLabel = trimmedHitText(hit.corpusLabel);
    row.sourceSlug = trimmedHitText(hit.sourceSlug);
    row.sourceName = trimmedHitText(hit.sourceName);
    row.title = !row.sourceName.isEmpty() ? row.sourceName : (!row.corpusLabel.isEmpty() ? row.corpusLabel : id);
    row.page = hit.page;
    return row;
}
