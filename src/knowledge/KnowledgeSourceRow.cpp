#include "knowledge/KnowledgeSourceRow.h"

#include "platform/HashCombiner.h"

namespace {

QString trimmedCatalogText(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

std::optional<KnowledgeSourceRow> KnowledgeSourceRow::fromCatalogSource(const KnowledgeCatalogSource& source,
    qint64 serverIndex)
{
    const QString slug = trimmedCatalogText(source.slug);
    const QString filename = trimmedCatalogText(source.filename);
    const QString key = slug.isEmpty() ? filename : slug;
    if (key.isEmpty())
        return std::nullopt;
    const QString title = trimmedCatalogText(source.displayTitle);

    KnowledgeSourceRow row;
    row.id = key;
    row.slug = key;
    row.filename = !title.isEmpty() ? title : (!filename.isEmpty() ? filename : key);
    row.localPath = trimmedCatalogText(source.path);
    row.status = source.status.value_or(QString());
    row.lastError = source.lastError.value_or(QString());
    row.serverIndex = serverIndex;
    row.pageCount = source.pageCount.value_or(0);
    row.pageIndexOK = source.pageIndexOk.value_or(false);
    row.hasOriginal = source.hasOriginal.value_or(false);
    row.originalSHA256 = trimmedCatalogText(source.originalSha256);
    row.originalRelpath = trimmedCatalogText(source.originalRelpath);
    row.originalSkipped = trimmedCatalogText(source.originalSkipped);
    return row;
}

size_t qHash(const KnowledgeSourceRow& row, size_t seed)
{
    return HashCombiner(seed)
        .add(row.id)
        .add(row.slug)
        .add(row.filename)
        .add(row.localPath)
        .add(row.status)
        .add(row.lastError)
        .add(row.serverIndex)
        .add(row.pageCount)
        .add(row.pageIndexOK)
        .add(row.hasOriginal)
        .add(row.originalSHA256)
        .add(row.originalRelpath)
        .add(row.originalSkipped)
        .value();
}
