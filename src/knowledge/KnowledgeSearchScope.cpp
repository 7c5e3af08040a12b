#include "knowledge/KnowledgeSearchScope.h"

namespace {

bool isSelectedKnowledgeText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

namespace KnowledgeSearchScopes {

QList<KnowledgeSearchScope> allCases()
{
    return {KnowledgeSearchScope::document, KnowledgeSearchScope::folder, KnowledgeSearchScope::library};
}

QString rawValue(KnowledgeSearchScope scope)
{
    switch (scope) {
    case KnowledgeSearchScope::document: return QStringLiteral("document");
    case KnowledgeSearchScope::folder: return QStringLiteral("folder");
    case KnowledgeSearchScope::library: return QStringLiteral("library");
    }
    return {};
}

std::optional<KnowledgeSearchScope> fromRawValue(QStringView raw)
{
    for (KnowledgeSearchScope scope : allCases()) {
        if (raw == rawValue(scope))
            return scope;
    }
    return std::nullopt;
}

bool isUsable(KnowledgeSearchScope scope, const std::optional<QString>& selectedSlug,
    const std::optional<QString>& selectedSourceID)
{
    switch (scope) {
    case KnowledgeSearchScope::library: return true;
    case KnowledgeSearchScope::folder: return isSelectedKnowledgeText(selectedSlug);
    case KnowledgeSearchScope::document: return isSelectedKnowledgeText(selectedSourceID);
    }
    return false;
}

} // namespace KnowledgeSearchScopes

namespace KnowledgeUnifiedFieldModes {

QList<KnowledgeUnifiedFieldMode> allCases()
{
    return {KnowledgeUnifiedFieldMode::search, KnowledgeUnifiedFieldMode::ask};
}

QString rawValue(KnowledgeUnifiedFieldMode mode)
{
    switch (mode) {
    case KnowledgeUnifiedFieldMode::search: return QStringLiteral("search");
    case KnowledgeUnifiedFieldMode::ask: return QStringLiteral("ask");
    }
    return {};
}

std::optional<KnowledgeUnifiedFieldMode> fromRawValue(QStringView raw)
{
    for (KnowledgeUnifiedFieldMode mode : allCases()) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace KnowledgeUnifiedFieldModes
