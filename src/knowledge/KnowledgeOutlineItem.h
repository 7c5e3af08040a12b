#pragma once

#include <QSet>
#include <QString>

#include <cstddef>
#include <optional>

class UserDefaults;

// An item of the navigator's outline: a folder, or a document inside a folder.
struct KnowledgeOutlineItem
{
    enum class Kind { folder, document };

    Kind kind = Kind::folder;
    QString slug;
    QString sourceID; // empty for a folder

    static KnowledgeOutlineItem folder(const QString& slug) { return {Kind::folder, slug, {}}; }
    static KnowledgeOutlineItem document(const QString& slug, const QString& sourceID)
    {
        return {Kind::document, slug, sourceID};
    }

    // "folder:<slug>" or "doc:<slug>:<source id>", not escaped; equality never uses it.
    QString id() const
    {
        return kind == Kind::folder ? QStringLiteral("folder:") + slug
                                    : QStringLiteral("doc:") + slug + QLatin1Char(':') + sourceID;
    }

    bool operator==(const KnowledgeOutlineItem&) const = default;
};

size_t qHash(const KnowledgeOutlineItem& item, size_t seed = 0);

// The primary item of an outline selection: the current one while it stays selected, else the
// first document met, else the first item; an empty selection keeps the current one.
std::optional<KnowledgeOutlineItem> primaryOutlineItem(const std::optional<KnowledgeOutlineItem>& current,
                                                       const QSet<KnowledgeOutlineItem>& selection);

// Stores the expanded folders, sorted, under "kavo_knowledge_expanded_folders_v1" (an empty set
// stores an empty list).
void saveExpandedFolderSlugs(const QSet<QString>& slugs, UserDefaults& defaults);
