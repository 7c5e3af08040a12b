#pragma once

#include "app/BackendURL.h"
#include "knowledge/KnowledgeSearchScope.h"

#include <QString>

#include <optional>
#include <variant>

// What one knowledge search asks: the trimmed query, and the folder and document it covers.
struct KnowledgeSearchRequest
{
    QString query;
    std::optional<QString> corpus;
    std::optional<QString> source;
    bool operator==(const KnowledgeSearchRequest&) const = default;
};

// A request, or the text that says why the scope cannot be searched (empty for an empty query).
using KnowledgeSearchPlan = std::variant<KnowledgeSearchRequest, QString>;

KnowledgeSearchPlan planKnowledgeSearchRequest(const QString& query, KnowledgeSearchScope scope,
                                               const std::optional<QString>& selectedSlug,
                                               const std::optional<QString>& selectedSourceID);

// The path followed by "?" and the items, names and values fully percent-encoded; the path
// alone without items.
QString encodeQueryItems(const QString& path, const QueryItems& items);

// The search path of a planned request: "q", "semantic" = "true", then "corpus" and "source"
// when present.
QString knowledgeSearchPath(const KnowledgeSearchRequest& request);
