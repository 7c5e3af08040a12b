#include "knowledge/KnowledgeCatalogSource.h"

#include "platform/JsonMembers.h"

std::optional<KnowledgeCatalogSource> KnowledgeCatalogSource::fromJson(const QJsonObject& object)
{
    KnowledgeCatalogSource s;
    if (!readOptionalStringMember(object, QStringLiteral("slug"), s.slug)
        || !readOptionalStringMember(object, QStringLiteral("filename"), s.filename)
        || !readOptionalStringMember(object, QStringLiteral("display_title"), s.displayTitle)
        || !readOptionalStringMember(object, QStringLiteral("path"), s.path)
        || !readOptionalStringMember(object, QStringLiteral("status"), s.status)
        || !readOptionalStringMember(object, QStringLiteral("last_error"), s.lastError)
        || !readOptionalInt64Member(object, QStringLiteral("page_count"), s.pageCount)
        || !readOptionalBoolMember(object, QStringLiteral("page_index_ok"), s.pageIndexOk)
        || !readOptionalBoolMember(object, QStringLiteral("has_original"), s.hasOriginal)
        || !readOptionalStringMember(object, QStringLiteral("original_sha256"), s.originalSha256)
        || !readOptionalStringMember(object, QStringLiteral("original_relpath"), s.originalRelpath)
        || !readOptionalStringMember(object, QStringLiteral("original_skipped"), s.originalSkipped))
        return std::nullopt;
    return s;
}
