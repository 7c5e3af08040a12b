#include "knowledge/KnowledgeSearchRequestPlanner.h"

#include <QUrl>

namespace {

std::optional<QString> knowledgeSearchTrimmedOrNone(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

KnowledgeSearchPlan planKnowledgeSearchRequest(const QString& query, KnowledgeSearchScope scope,
                                               const std::optional<QString>& selectedSlug,
                                               const std::optional<QString>& selectedSourceID)
{
    KnowledgeSearchRequest request;
    request.query = query.trimmed();
    if (request.query.isEmpty())
        return QString();
    switch (scope) {
    case KnowledgeSearchScope::library:
        break;
    case KnowledgeSearchScope::folder:
        request.corpus = knowledgeSearchTrimmedOrNone(selectedSlug);
        if (!request.corpus)
            return QStringLiteral("Select a folder in the sidebar to search its documents.");
        break;
    case KnowledgeSearchScope::document:
        request.source = knowledgeSearchTrimmedOrNone(selectedSourceID);
        if (!request.source)
            return QStringLiteral("Select a document to search it.");
        request.corpus = knowledgeSearchTrimmedOrNone(selectedSlug);
        break;
    }
    return request;
}

QString encodeQueryItems(const QString& path, const QueryItems& items)
{
    if (items.isEmpty())
        return path;
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return path + QLatin1Char('?') + query;
}

QString knowledgeSearchPath(const KnowledgeSearchRequest& request)
{
    QueryItems items{{QStringLiteral("q"), request.query}, {QStringLiteral("semantic"), QStringLiteral("true")}};
    if (request.corpus)
        items.append({QStringLiteral("corpus"), *request.corpus});
    if (request.source)
        items.append({QStringLiteral("source"), *request.source});
    return encodeQueryItems(QStringLiteral("knowledge/search"), items);
}
