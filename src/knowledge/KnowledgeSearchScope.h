#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What a search covers.
enum class KnowledgeSearchScope { document, folder, library };

// What the unified search field does.
enum class KnowledgeUnifiedFieldMode { search, ask };

namespace KnowledgeSearchScopes {

QList<KnowledgeSearchScope> allCases();
QString rawValue(KnowledgeSearchScope scope); // "document", "folder", "library"; also the id
std::optional<KnowledgeSearchScope> fromRawValue(QStringView raw);

// library always; folder with a folder selected, document with a document selected (a
// selection blank after trimming counts as none).
bool isUsable(KnowledgeSearchScope scope, const std::optional<QString>& selectedSlug,
    const std::optional<QString>& selectedSourceID);

} // namespace KnowledgeSearchScopes

namespace KnowledgeUnifiedFieldModes {

QList<KnowledgeUnifiedFieldMode> allCases();
QString rawValue(KnowledgeUnifiedFieldMode mode); // "search", "ask"; also the id
std::optional<KnowledgeUnifiedFieldMode> fromRawValue(QStringView raw);

} // namespace KnowledgeUnifiedFieldModes
